// The poll's follow-up steps and sending paths of features still to come.
// Each does nothing yet and goes straight on; the feature that owns one
// moves it into its own file with its real body.
#include "app_model.h"

namespace VornKit {

void AppModel::followFresh(const std::vector<VornShared::Entry>&, Done done) { done(); }

// Until the panel's selection rules arrive it only checks the review pages.
void AppModel::tidyAfterPoll() { confirmReview(); }

void AppModel::watchOverlaps() {}
void AppModel::tellAllowed() {}
void AppModel::watchSpend(VornShared::Date, Done done) { done(); }
void AppModel::watchConductor(Done done) { done(); }
void AppModel::watchCloud(VornShared::Date, Done done) { done(); }
void AppModel::watchWork(VornShared::Date, Done done) { done(); }
void AppModel::notifyAfterPoll(Done done) { done(); }

// Held reads are made only by the allowances, which bring their sending path.
void AppModel::sendReads(const Held&) {}

}  // namespace VornKit
