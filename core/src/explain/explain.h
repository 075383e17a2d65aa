// Plain-words explanations of waiting questions, in English and French.
//
// The module owns the explanation record (explanation.h), the rule explainer
// (rules/rules.h: fixed sentences about a question's command, file or words,
// and the agent's own reason) and the model loop with its reassurance filter
// (model.h, model/reassures.h). Explanations live inside the inbox's
// questions: the inbox makes and keeps them under "inbox lock"; nothing here
// takes a lock or keeps state, except the model loop's own thread.
#pragma once

#include "explain/explanation.h"
#include "explain/model/reassures.h"
#include "explain/rules/rules.h"
