module bench

go 1.19

require (
	github.com/google/flatbuffers v2.0.8+incompatible
	github.com/vmihailenco/msgpack/v5 v5.4.1
	google.golang.org/protobuf v1.28.1
)

require github.com/vmihailenco/tagparser/v2 v2.0.0 // indirect
