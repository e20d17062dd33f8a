/*
 * Resamples in two passes, first across each row, then down the columns, with a table of source
 * positions and weights built once per axis. Between the passes the values stay floats, so
 * rounding and clamping to bytes happen once, at the end. The second pass needs the whole result
 * of the first, which is held in memory at the new width and the old height.
 */
#include "document/lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace celanto {

namespace {

constexpr double LOBES = 3.0;

double lanczos(double x)
{
    x = std::abs(x);
    // At zero the formula below would be 0/0; its limit there is 1.
    if (x < 1e-9)
        return 1.0;
    if (x >= LOBES)
        return 0.0;
    const double px = std::numbers::pi * x;
    return LOBES * std::sin(px) * std::sin(px / LOBES) / (px * px);
}

// For every output position: the first source index and its normalised weights.
struct Taps {
    // Windows cut short at the picture's edges have fewer weights, so each position needs its own
    // count and offset.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // count[i] entries from offset[i]
    std::vector<size_t> offset;
};

Taps make_taps(int in_size, int out_size)
{
    Taps taps;
    const double scale = double(out_size) / in_size;
    // Shrinking stretches the kernel by the reduction factor; enlarging leaves it at its normal
    // width.
    const double widen = std::max(1.0, 1.0 / scale);
    const double support = LOBES * widen;
    taps.first.resize(size_t(out_size));
    taps.count.resize(size_t(out_size));
    taps.offset.resize(size_t(out_size));
    for (int o = 0; o < out_size; ++o) {
        // Pixel centres lie at half positions. From 100 to 50 pixels, scale is 0.5, widen 2 and
        // support 6: output 10 has its centre at 21 and takes sources 15 to 26.
        const double centre = (o + 0.5) / scale;
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(in_size, int(std::ceil(centre + support)));
        taps.first[size_t(o)] = lo;
        taps.offset[size_t(o)] = taps.weights.size();
        double sum = 0;
        std::vector<double> local;
        for (int i = lo; i < hi; ++i) {
            const double w = lanczos((i + 0.5 - centre) / widen);
            local.push_back(w);
            sum += w;
        }
        if (sum == 0)
            sum = 1;
        // Dividing by the sum keeps flat areas at their brightness, also at the edges, where part
        // of the kernel is cut off.
        for (double w : local)
            taps.weights.push_back(float(w / sum));
        taps.count[size_t(o)] = int(local.size());
    }
    return taps;
}

// The kernel has negative lobes, so beside a sharp edge a sum can fall below 0 or exceed 255.
unsigned char clamp_byte(float v)
{
    return static_cast<unsigned char>(std::clamp(int(std::lround(v)), 0, 255));
}

}  // namespace

QImage lanczos_resize(const QImage& source, int width, int height)
{
    if (width <= 0 || height <= 0 || source.isNull())
        return QImage();
    // Both passes rely on exactly three bytes per pixel.
    const QImage src =
        source.format() == QImage::Format_RGB888 ? source : source.convertToFormat(QImage::Format_RGB888);
    const int in_w = src.width();
    const int in_h = src.height();
    if (in_w == width && in_h == height)
        return src.copy();

    const Taps horizontal = make_taps(in_w, width);
    const Taps vertical = make_taps(in_h, height);

    // Horizontal pass into floats, one row of the source at a time.
    std::vector<float> middle(size_t(width) * size_t(in_h) * 3);
    for (int y = 0; y < in_h; ++y) {
        const unsigned char* row = src.constScanLine(y);
        float* out = middle.data() + size_t(y) * size_t(width) * 3;
        for (int x = 0; x < width; ++x) {
            const float* w = horizontal.weights.data() + horizontal.offset[size_t(x)];
            const unsigned char* p = row + size_t(horizontal.first[size_t(x)]) * 3;
            float r = 0, g = 0, b = 0;
            for (int k = 0; k < horizontal.count[size_t(x)]; ++k, p += 3) {
                r += w[k] * p[0];
                g += w[k] * p[1];
                b += w[k] * p[2];
            }
            out[size_t(x) * 3] = r;
            out[size_t(x) * 3 + 1] = g;
            out[size_t(x) * 3 + 2] = b;
        }
    }

    // Vertical pass, accumulating whole rows so that memory is read in order.
    QImage result(width, height, QImage::Format_RGB888);
    std::vector<float> accumulator(size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(accumulator.begin(), accumulator.end(), 0.0f);
        const float* w = vertical.weights.data() + vertical.offset[size_t(y)];
        for (int k = 0; k < vertical.count[size_t(y)]; ++k) {
            // The float rows are packed without padding, unlike QImage's, which are reached
            // through scanLine.
            const float* in = middle.data() + size_t(vertical.first[size_t(y)] + k) * size_t(width) * 3;
            const float weight = w[k];
            for (size_t i = 0; i < accumulator.size(); ++i)
                accumulator[i] += weight * in[i];
        }
        unsigned char* out = result.scanLine(y);
        for (size_t i = 0; i < accumulator.size(); ++i)
            out[i] = clamp_byte(accumulator[i]);
    }
    return result;
}

}  // namespace celanto
