#pragma once

#include <QString>

// The masking of secrets and personal details (links, tokens, passwords, addresses, user folders)
// in a diagnostic text before it leaves the machine. Crash reports pass their message and stack
// through here. For now the text comes back unchanged: the masking itself lands with the
// diagnostics tools, whose redaction this function then hands the text to.
QString redactDiagnostics(const QString &text);
