#pragma once

#include "engine_log.h"
#include "fault_plan.h"

#include <QHostAddress>
#include <QList>

#include <functional>
#include <utility>

// What both running engines share: the signal behaviour and the order of start-up.
namespace engine_runtime {

// SIGTERM, SIGINT and SIGHUP (on Windows: every console control event) end the engine at once
// with exit code 0 (it holds nothing that needs flushing: every output is written unbuffered);
// SIGPIPE is ignored so that a closed output pipe never kills it. Qt's own diagnostics go to standard output:
// standard error carries only what the engine means to say there (the app reads Xray's standard error for
// fatal lines).
void prepareProcess();

// The addresses the document's inbounds listen on.
using InboundAddresses = QList<std::pair<QHostAddress, quint16>>;
template <typename Document> InboundAddresses addressesOf(const Document &document) {
    InboundAddresses addresses;
    for (const auto &inbound : document.inbounds)
        addresses.append({inbound.listen, inbound.port});
    return addresses;
}

// Prints the start-up output faults, arms the exit fault, then runs openInbounds now, after the
// listen delay, or never, as the plan says (from the event loop in any case: call it before exec()).
// An engine that never opens its inbounds still holds their ports, bound but not listening, as an
// engine that took them and never got further would: a port left free could be taken by another
// program meanwhile, and a connect to it would then look like a ready engine.
void start(const FaultPlan &plan, EngineLog &log, const InboundAddresses &inbounds,
           std::function<void()> openInbounds);

} // namespace engine_runtime
