#include "core/vpn/engines_ahead.h"

#include "core/common/detached_task.h"
#include "core/vpn/singbox_binary_manager.h"
#include "core/vpn/xray_binary_manager.h"

#include <QScopeGuard>

EnginesAhead EnginesAhead::start() {
    EnginesAhead ahead;
    ahead._state = std::make_shared<State>();
    detached::start(_run(ahead._state));
    return ahead;
}

QCoro::Task<> EnginesAhead::_run(std::shared_ptr<State> state) {
    const EngineProgressCallback report = [state](std::optional<double> fraction, const QString &stage) {
        state->latest = Report{fraction, stage};
        if (state->listener)
            state->listener(fraction, stage);
    };
    const auto settled = qScopeGuard([state] { state->settled = true; });
    try {
        state->xray.path = co_await XrayBinaryManager::ensureBinary(report);
    } catch (...) {
        state->xray.failure = std::current_exception();
    }
    state->xray.ended = true;
    // A connect stops at Xray's failure; sing-box is then not prepared either. Nor is it once
    // nobody will connect.
    if (state->xray.failure || state->abandoned)
        co_return;
    try {
        state->singbox.path = co_await SingboxBinaryManager::ensureBinary(report);
    } catch (...) {
        state->singbox.failure = std::current_exception();
    }
    state->singbox.ended = true;
}

void EnginesAhead::abandon() {
    if (!_state)
        return;
    _state->abandoned = true;
    _state->listener = nullptr;
}

QString EnginesAhead::_take(const Outcome &outcome) {
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return outcome.path;
}

void EnginesAhead::_listen(EngineProgressCallback onProgress) {
    const bool first = !_state->listener;
    _state->listener = std::move(onProgress);
    if (first && _state->listener && _state->latest)
        _state->listener(_state->latest->fraction, _state->latest->stage);
}

QCoro::Task<QString> EnginesAhead::xray(EngineProgressCallback onProgress) {
    return _ask(&State::xray, &XrayBinaryManager::ensureBinary, std::move(onProgress));
}

QCoro::Task<QString> EnginesAhead::singbox(EngineProgressCallback onProgress) {
    return _ask(&State::singbox, &SingboxBinaryManager::ensureBinary, std::move(onProgress));
}

// An engine not ended yet is being prepared at this moment: Xray's from the start, sing-box's from
// the moment Xray's ended, before anything else resumes. Asking the engine's manager then joins
// that one preparation (one at a time per engine) and repeats nothing.
QCoro::Task<QString> EnginesAhead::_ask(Outcome State::*engine, Prepare prepare,
                                        EngineProgressCallback onProgress) {
    if (!_state || _state->abandoned)
        co_return co_await prepare(std::move(onProgress));
    _listen(std::move(onProgress));
    const Outcome &outcome = (*_state).*engine;
    if (outcome.ended)
        co_return _take(outcome);
    co_return co_await prepare(nullptr);
}
