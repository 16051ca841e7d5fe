#include "app/flow_registry.h"

#include <algorithm>

#include "app/capture_flow.h"

namespace rollagram::app {

namespace {

// Filled during static initialisation, from the flow files, in whatever order the linker chose.
std::vector<RegisteredFlow>& registry() {
  static std::vector<RegisteredFlow> flows;
  return flows;
}

const RegisteredFlow* find(CaptureKind kind) {
  const auto& flows = registry();
  const auto it = std::find_if(flows.begin(), flows.end(), [kind](const auto& flow) { return flow.kind == kind; });
  return it == flows.end() ? nullptr : &*it;
}

}  // namespace

bool registerFlow(CaptureKind kind, const char* name, FlowFactory make) {
  registry().push_back({kind, name, make});
  return true;
}

std::vector<RegisteredFlow> registeredFlows() {
  std::vector<RegisteredFlow> flows = registry();
  std::stable_sort(flows.begin(), flows.end(), [](const auto& a, const auto& b) { return a.kind < b.kind; });
  return flows;
}

std::vector<CaptureKind> registeredKinds() {
  std::vector<CaptureKind> kinds;
  for (const auto& flow : registeredFlows()) {
    if (kinds.empty() || kinds.back() != flow.kind) kinds.push_back(flow.kind);
  }
  return kinds;
}

const char* captureKindName(CaptureKind kind) {
  const RegisteredFlow* flow = find(kind);
  return flow ? flow->name : nullptr;
}

std::unique_ptr<CaptureFlow> makeFlow(const CaptureRequest& request, FlowContext& context, FlowRunner& runner) {
  const RegisteredFlow* flow = find(request.kind);
  return flow ? flow->make(context, runner, request) : nullptr;
}

}  // namespace rollagram::app
