#pragma once

#include <QString>

#include <stdexcept>

// The failures the core throws where it meets the outside world: a PDF that
// MuPDF cannot handle (PdfError, in the PDF layer), an OCR engine that fails,
// a file that cannot be read or written. Expected refusals (a document over
// the limits, an output that would overwrite the input, a command line that
// makes no sense) are not exceptions: they come back as result values.
//
// A message is meant for the user: it names the file or the page and says
// what went wrong, and never carries a value read from a document.
namespace celanto {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A file that could not be read or written.
class FileError : public Error {
public:
    using Error::Error;
};

// The OCR engine could not read a page picture.
class OcrError : public Error {
public:
    enum class Reason {
        EngineMissing,  // the program could not be started
        TimedOut,       // no answer in time
        Failed,         // it crashed, refused the picture or ended with an error
        Cancelled,      // stopped because the run was cancelled
    };
    OcrError(Reason reason, const QString& message) : Error(message), reason_(reason) {}
    Reason reason() const { return reason_; }

private:
    Reason reason_;
};

}  // namespace celanto
