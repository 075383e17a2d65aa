// JSON as the service and the app read and write it: the one record decoder
// (json/decode.h) and the encoder from its field tables (json/encode.h),
// the strict reader of one value (json/read.h) and the writer of wire lines
// and files (json/write.h). Pure functions: no state,
// no locks, no threads.
#pragma once

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "base/json/read.h"
#include "base/json/write.h"
