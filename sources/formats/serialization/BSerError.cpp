#include "formats/serialization/BSerError.h"

namespace SER {

BUserAbort::BUserAbort() : BSerError("user abort", 1) {}
BWrongChunk::BWrongChunk() : BSerError("unexpected data chunk (file corrupt)", 3) {}
BWrongValue::BWrongValue() : BSerError("wrong value (file corrupt)", 3) {}
BUnknownVersion::BUnknownVersion() : BSerError("unknown struct version", 4) {}
BStreamBadRead::BStreamBadRead() : BSerError("could not read", 5) {}
BStreamBadWrite::BStreamBadWrite() : BSerError("could not write", 6) {}
BFutureVersion::BFutureVersion() : BSerError("future application version needed", 8) {}

} // namespace SER
