#!/bin/sh
# setup.sh: the peer of the benchmark, Debian's protoc with its well-known types.
set -eu
if ! command -v protoc >/dev/null 2>&1 || [ ! -f /usr/include/google/protobuf/timestamp.proto ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq protobuf-compiler libprotobuf-dev >/dev/null
fi
protoc --version
