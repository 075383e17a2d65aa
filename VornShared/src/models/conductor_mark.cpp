/*
 * Writes a ConductorMark as JSON, its keys kept in the order of insertion.
 */
#include "models/conductor_mark.h"

namespace VornShared {

nlohmann::ordered_json encode(const ConductorMark& mark) {
  nlohmann::ordered_json out;
  out["run"] = mark.run;
  out["goal"] = mark.goal;
  out["part"] = mark.part;
  out["of"] = mark.of;
  return out;
}

}  // namespace VornShared
