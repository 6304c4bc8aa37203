#pragma once

#include <QString>

namespace vesmar::CorrectedMarkdown {

struct Parts {
    QString heading; // the "# " line with the line feeds after it; empty without one
    QString body;
    friend bool operator==(const Parts&, const Parts&) = default;
};

// A text beginning with "# " splits after its first line and the line feeds that follow;
// a heading without a line feed (CRLF line ends included) is the whole text plus two.
Parts split(const QString& text);

// SHA-256 (lower-case hex) of the text's UTF-8 after trailing white space is cut.
QString digest(const QString& text);

} // namespace vesmar::CorrectedMarkdown
