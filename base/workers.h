#pragma once

// Who starts threads, and how many: every pool of workers is sized here.
//
// - the reading pool: `OCRWorker`s of an analysis run (document/analysis),
//   one range of pages each;
// - the detection pool: detection of the read pages, after the collect
//   (detection/entity_detector);
// - the drawing pool: page pictures drawn and encoded a few pages ahead of
//   the writer (document/page_pictures);
// - the re-reading pool: the copy's pictures recognised again before it is
//   kept (output/output_verification).
//
// Besides these, single threads with one job each: the window's analysis
// session runs the pipeline off the window's thread
// (document/gui/analysis_session), a kept-text redaction runs under its time
// limit (document/page_redaction), the batch runs a file under its time limit
// (tools/batch_file), and the update service prepares its certificates
// (app/update_service). Each joins or is waited for by its owner.

#include <algorithm>
#include <thread>

namespace celanto {

// Workers of one pool: the machine's processors, at most four (more adds
// contention on the document lock and memory, not speed), two when the
// machine does not say.
inline int pool_workers()
{
    const unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors == 0 ? 2 : int(processors), 1, 4);
}

}  // namespace celanto
