#pragma once

#include <memory>
#include <vector>

#include "app/capture_request.h"

namespace rollagram::app {

class CaptureFlow;
class FlowRunner;
struct FlowContext;

using FlowFactory = std::unique_ptr<CaptureFlow> (*)(FlowContext& context, FlowRunner& runner,
                                                     const CaptureRequest& request);

// A kind's name (as logs and tests write it) and the flow that carries out its requests.
struct RegisteredFlow {
  CaptureKind kind;
  const char* name;
  FlowFactory make;
};

// Each flow file registers the kinds it carries out, from a namespace-scope initializer:
//
//   [[maybe_unused]] const bool kRegistered = registerFlow(CaptureKind::gif, "gif", flowFactory<GifFlow>);
//
// Nothing else in the program names a flow. Returns true.
bool registerFlow(CaptureKind kind, const char* name, FlowFactory make);

template <typename Flow>
std::unique_ptr<CaptureFlow> flowFactory(FlowContext& context, FlowRunner& runner, const CaptureRequest& request) {
  return std::make_unique<Flow>(context, runner, request);
}

// Every registration in kind order; a kind registered twice is listed twice.
std::vector<RegisteredFlow> registeredFlows();
// The kinds that have a flow, in kind order.
std::vector<CaptureKind> registeredKinds();
// The registered name of `kind`; nullptr when no flow registered it.
const char* captureKindName(CaptureKind kind);
// The flow that carries out `request`; nullptr when no flow registered its kind.
std::unique_ptr<CaptureFlow> makeFlow(const CaptureRequest& request, FlowContext& context, FlowRunner& runner);

}  // namespace rollagram::app
