module isgenerated

go 1.21
