#include "core/system/diagnostics_redaction.h"

QString redactDiagnostics(const QString &text) {
    return text;
}
