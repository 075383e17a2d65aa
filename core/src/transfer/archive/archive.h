// The transfer archive: one zstd-compressed ustar/pax tar stream whose
// first entry is the manifest "vorn-transfer.json", then "files/..." or
// "repo.bundle" and, in change sets, "deleted.txt".
//   manifest.h  the manifest's records, its written and read forms
//   writer.h    writing an archive under a size cap
//   reader.h    checking and reading an archive that came from outside
// Plain values and per-call state: one writer or read per thread, no lock.
#pragma once

#include "transfer/archive/manifest.h"
#include "transfer/archive/reader.h"
#include "transfer/archive/writer.h"
