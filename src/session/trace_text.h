#pragma once
// How the trace of a conversation shows bytes: "53 31 2B  |S1+|", hexadecimal with the printable
// characters beside them.

#include <QByteArray>
#include <QString>

namespace tarvik::session {

QString TraceBytesText(const QByteArray &bytes);

} // namespace tarvik::session
