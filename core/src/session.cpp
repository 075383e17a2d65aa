/*
 * Turns Step and Reply into JSON objects, writing null for an absent value so that its key is
 * still there.
 */
#include "session.h"

namespace session {

void to_json(nlohmann::json& out, const Step& step) {
  out = {{"count", step.count}, {"doing", step.doing}, {"what", step.what ? nlohmann::json(*step.what) : nullptr}};
}

void to_json(nlohmann::json& out, const Reply& reply) {
  out = {{"choices", reply.choices ? nlohmann::json(*reply.choices) : nullptr},
         {"from", reply.from},
         {"question", reply.question}};
}

}  // namespace session
