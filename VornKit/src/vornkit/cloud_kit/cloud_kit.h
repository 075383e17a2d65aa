// The app's cloud values, below the features: the cloud machine's status as
// the service reports it (cloud_status.h), the marks and away records
// (cloud_marks.h), the identifiers and request records (cloud_ids.h), and
// the one road to the machine, CloudLink (cloud_link.h), with its two
// implementations: CoreCloud over the service (core_cloud.h) and FakeCloud
// from memory (fake_cloud.h); and the walk after the machine is ready, kept
// in the preferences (cloud_welcome.h). What the app says about the machine
// and its marks is the cloud feature's (cloud/cloud_words.h,
// cloud/cloud_auto_words.h). The records are plain values for any thread;
// CoreCloud answers on the main queue, FakeCloud on its caller's thread.
//
//   CoreCloud link(client, main, background);
//   link.status(true, [&](CloudResult<CloudStatus> status) { if (status) model.cloud.set(*status); });
#pragma once

#include "vornkit/cloud_kit/cloud_ids.h"
#include "vornkit/cloud_kit/cloud_link.h"
#include "vornkit/cloud_kit/cloud_marks.h"
#include "vornkit/cloud_kit/cloud_status.h"
#include "vornkit/cloud_kit/cloud_welcome.h"
#include "vornkit/cloud_kit/core_cloud.h"
#include "vornkit/cloud_kit/fake_cloud.h"
