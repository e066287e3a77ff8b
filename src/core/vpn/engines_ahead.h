#pragma once

#include "core/vpn/singbox_progress.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

// The preparation of both engines, which a connect does first, begun while the caller still
// gathers what the rest of the connect needs (the endpoint): Xray's, then sing-box's, as a
// connect prepares them. The connect it is handed to takes each result as it stands: a
// preparation still running is joined, one that has ended gives its path or its failure. The
// progress goes to the connect from the moment it joins, beginning with the latest report made
// before. Meant for the one connect right after. A default-made one has begun nothing: each engine
// is then prepared when it is asked for.
class EnginesAhead {
public:
    EnginesAhead() = default;
    static EnginesAhead start();

    QCoro::Task<QString> xray(EngineProgressCallback onProgress);
    QCoro::Task<QString> singbox(EngineProgressCallback onProgress);

    // No connect will come for it (a sign-out, or its page went): what has not begun yet is not
    // begun, and a later ask prepares afresh. A download under way cannot be stopped midway; it
    // ends by itself and leaves its verified files, which the next preparation may use. Every
    // copy of this handle sees it.
    void abandon();
    // Whether a preparation was begun ahead, was abandoned, and has nothing of it running any more.
    bool begun() const { return _state != nullptr; }
    bool abandoned() const { return _state && _state->abandoned; }
    bool settled() const { return !_state || _state->settled; }

private:
    struct Outcome {
        bool ended = false;
        QString path;
        std::exception_ptr failure;
    };
    struct Report {
        std::optional<double> fraction;
        QString stage;
    };
    struct State {
        Outcome xray;
        Outcome singbox;
        EngineProgressCallback listener;
        std::optional<Report> latest;
        bool abandoned = false;
        bool settled = false;
    };

    using Prepare = QCoro::Task<QString> (*)(EngineProgressCallback);

    static QCoro::Task<> _run(std::shared_ptr<State> state);
    QCoro::Task<QString> _ask(Outcome State::*engine, Prepare prepare, EngineProgressCallback onProgress);
    static QString _take(const Outcome &outcome);
    void _listen(EngineProgressCallback onProgress);

    std::shared_ptr<State> _state;
};
