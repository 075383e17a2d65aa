#include "models/conductor_mark.h"

namespace VornShared {

void decodeFields(Fields& f, ConductorMark& m) {
  f.required("run", m.run);
  f.required("goal", m.goal);
  f.required("part", m.part);
  f.required("of", m.of);
}

nlohmann::ordered_json encode(const ConductorMark& mark) {
  nlohmann::ordered_json out;
  out["run"] = mark.run;
  out["goal"] = mark.goal;
  out["part"] = mark.part;
  out["of"] = mark.of;
  return out;
}

}  // namespace VornShared
