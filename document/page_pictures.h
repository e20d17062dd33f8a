#pragma once

// Pictures of pages for the anonymised copy: a page drawn at a zoom into the
// centre of a white canvas of fixed size, given areas painted black, and the
// canvas encoded as JPEG (one grey channel when the page shows no colour).
//
// PagePictureMaker makes many of them on worker threads: each worker takes
// the page's display list under the document lock and draws, paints and
// encodes outside it, in buffers it keeps from page to page; the pictures
// come out in the order they were asked for.

#include "document/records.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace celanto {

class PdfDocument;

struct PagePictureRequest {
    int page = 0;
    double zoom = 1.0;            // picture pixels per page point
    QSize canvas;                 // the whole picture, pixels
    std::vector<PageRect> black;  // page space; every pixel an area touches turns black
    int jpeg_quality = 85;        // 1..100
    double dots_per_inch = 72.0;  // written in the JPEG header
};

struct EncodedPicture {
    QByteArray jpeg;
    bool grayscale = false;
    QSize size;
};

// The canvas with the page picture pasted at ((canvas − picture) div 2) and
// the areas painted, as an RGB image. One page at a time, on this thread.
[[nodiscard]] QImage draw_page_picture(PdfDocument& document, const PagePictureRequest& request);

// JPEG with optimised Huffman tables: one grey channel when every pixel of
// picture is grey, else RGB. Throws PdfError on failure.
[[nodiscard]] EncodedPicture encode_picture_jpeg(const QImage& picture, int quality, double dots_per_inch);

// Whether every pixel has equal red, green and blue.
[[nodiscard]] bool is_grey_picture(const QImage& picture);

class PagePictureMaker {
public:
    // Starts workers at once (at least one). At most `ahead` pictures wait,
    // made but not taken, so that memory stays bounded.
    PagePictureMaker(PdfDocument& document, std::vector<PagePictureRequest> requests, int workers, int ahead = 0);
    ~PagePictureMaker();  // stops the workers and waits for them
    PagePictureMaker(const PagePictureMaker&) = delete;
    PagePictureMaker& operator=(const PagePictureMaker&) = delete;

    size_t size() const { return requests_.size(); }
    // The picture of request `index`, waiting for it; indices must be taken
    // in increasing order. Rethrows the failure of its making.
    [[nodiscard]] EncodedPicture take(size_t index);

    // Worker threads a machine gives this work: up to four.
    static int default_workers();

private:
    void run();

    PdfDocument& document_;
    std::vector<PagePictureRequest> requests_;
    size_t ahead_ = 0;

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;   // next request a worker starts
    size_t taken_ = 0;  // requests below this were handed out
    bool stopping_ = false;
    std::vector<std::optional<EncodedPicture>> done_;
    std::vector<std::exception_ptr> failed_;
    std::vector<std::thread> threads_;
};

}  // namespace celanto
