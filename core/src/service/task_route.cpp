/*
 * Answers two requests about where a new task goes: one passes the text to the router in use, the
 * other plans within the home root. Both handlers only forward their decoded params, so the
 * decisions are made in the called modules.
 */
#include "service/task_route.h"

#include "router_ask/routing.h"
#include "service/service.h"
#include "task_start/plan.h"
#include "task_start/task_start.h"

namespace service {
namespace {

using task_start::home_root;
using task_start::plan_task;
using task_start::PlanTaskParams;

Outcome route(Parts& service, const RouteTaskParams& p) {
  return router::route_task(service, router::router_in_use(), p.text, p.this_);
}

Outcome plan(Parts& service, const PlanTaskParams& p) { return plan_task(service, p, home_root(service.env())); }

}  // namespace

std::span<const Method> task_route_methods() {
  static const Method rows[] = {
      {"task.route", decoded<RouteTaskParams, route>},
      {"task.plan", decoded<PlanTaskParams, plan>},
  };
  return rows;
}

}  // namespace service
