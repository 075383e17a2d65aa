/*
 * Fills the settings and agent-tool structs from a reply's fields, with one decodeFields overload
 * per struct that names its camelCase keys and says which must be present.
 */
#include "vorn_settings.h"

namespace VornKit {

// Keys and members share their spelling, but the keys are plain strings, so renaming a member
// doesn't rename its key.
void decodeFields(VornShared::Fields& f, VornSettings& s) {
  f.optional("thresholdSecs", s.thresholdSecs);
  f.required("neverSendToModel", s.neverSendToModel);
  f.required("providerKeySet", s.providerKeySet);
  f.required("model", s.model);
  f.required("modelIsDefault", s.modelIsDefault);
  f.required("models", s.models);
  f.required("configured", s.configured);
  f.optional("suggestNextSteps", s.suggestNextSteps);
  f.optional("agentsTalk", s.agentsTalk);
  f.optional("talkLevel", s.talkLevel);
  f.optional("talkTurns", s.talkTurns);
  f.optional("talkRate", s.talkRate);
  f.optional("startWithoutAsking", s.startWithoutAsking);
  f.optional("keepAgentReady", s.keepAgentReady);
  f.optional("explain", s.explain);
}

// signedIn and plan may be missing, since a tool's sign-in state isn't always known.
void decodeFields(VornShared::Fields& f, ProviderStatus& p) {
  f.required("kind", p.kind);
  f.required("name", p.name);
  f.optional("signedIn", p.signedIn);
  f.optional("plan", p.plan);
}

void decodeFields(VornShared::Fields& f, Suggestions& s) { f.required("steps", s.steps); }

void decodeFields(VornShared::Fields& f, Providers& p) { f.required("providers", p.providers); }

}  // namespace VornKit
