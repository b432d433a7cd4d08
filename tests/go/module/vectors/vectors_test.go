package vectors

import (
	"os"
	"path/filepath"
	"testing"
)

// TestVectors checks every vector file of $VEXL_VECTORS.
func TestVectors(t *testing.T) {
	dir := os.Getenv("VEXL_VECTORS")
	if dir == "" {
		t.Fatal("VEXL_VECTORS names no folder of vector files")
	}
	files, err := filepath.Glob(filepath.Join(dir, "*.txt"))
	if err != nil || len(files) == 0 {
		t.Fatalf("no vector files in %s: %v", dir, err)
	}
	for _, err := range Run(files, nil) {
		t.Error(err)
	}
}
