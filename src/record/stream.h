#pragma once
// The record tool's two directions over a file descriptor: records one
// after another to JSON Lines, and back. Both read the input in pieces as
// it comes and hand their output to write in pieces; on the first failure
// they write what came before it and throw Error with one line that names
// the record or the line.
#include "record/record.h"

namespace vexlin::tool {

// DecodeStream reads records (with hex, as hexadecimal text, white space
// skipped) until the input ends and writes each as a line of JSON.
void DecodeStream(const Codec& codec, int fd, bool hex, const Sink& write);

// EncodeStream reads JSON Lines until the input ends and writes one record
// per line (with hex, each as a line of hexadecimal text).
void EncodeStream(const Codec& codec, int fd, bool hex, const Sink& write);

}  // namespace vexlin::tool
