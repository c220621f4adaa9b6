#pragma once
// The one line a console prints of an entry's problem, where the window shows its box:
// what failed, on what, and why, as "STEP Error: WHAT (WHY)".
#include <QString>

#include <string>

// step: one of the open steps' names (translated here); without why, "STEP Error: WHAT".
QString FailureLine(const char *step, const QString &what, const QString &why = QString());
// The system's text for an error number.
QString ErrnoText(int error);
// An address and port as the socket list shows them: 127.0.0.1:80, [::1]:80.
QString PeerAddressText(const std::string &address, unsigned port);
// "port 80", for what a server binds.
QString PortText(unsigned port);
// A text whose sentences stand on lines of their own, as one line in which each still
// ends as a sentence.
QString JoinedSentences(const QString &text);
