#include "task/task.h"

namespace task {

std::vector<std::string> ids() { return {}; }
std::optional<Task> find(std::string_view) { return std::nullopt; }

}  // namespace task
