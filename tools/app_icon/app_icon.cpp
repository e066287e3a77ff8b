// Draws the program's logo mark (a red "Z" on a dark rounded square) at every size the Windows
// host's icon group holds and writes them as one .ico file:
//   zelmo_app_icon OUTPUT.ico
// The drawing is plain code so that the icon can be redrawn and the file checked against it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Builds an icon file from pure arithmetic: colours are computed for points of a unit square,
// averaged into pixels, wrapped as one bitmap per size and joined behind a directory. main asks
// iconImage for each size, iconImage gets its pixels from draw, and draw gets each point's colour
// from sample. All headers go through put16 and put32, which fix the byte order. The order of
// kSizes ties the parts together, since directory entry i, image i and size i must describe the
// same picture.
constexpr std::array<int, 9> kSizes = {16, 20, 24, 32, 40, 48, 64, 128, 256};
// Samples along each side of a pixel, so 16 points decide one pixel and edge alpha moves in steps
// of 1/16.
constexpr int kSubsamples = 4;

struct Colour {
    double r, g, b, a;
};

// The accent red of the dark theme and the window's background colour.
constexpr Colour kAccent{226 / 255.0, 58 / 255.0, 63 / 255.0, 1.0};
constexpr Colour kTileTop{24 / 255.0, 24 / 255.0, 28 / 255.0, 1.0};
constexpr Colour kTileBottom{10 / 255.0, 10 / 255.0, 11 / 255.0, 1.0};

// Signed distance to the outline: negative inside, zero on the edge, positive outside. With half
// 0.47 and radius 0.2, the point (0.47, 0) gives qx = 0.2 and qy = -0.27, so the result is 0.2 + 0
// - 0.2 = 0.
double roundedSquareDistance(double x, double y, double half, double radius) {
    const double qx = std::abs(x) - (half - radius);
    const double qy = std::abs(y) - (half - radius);
    const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
    // The middle term counts only when both qx and qy are negative, where the hypot is zero. At
    // the centre it is -0.27, giving -0.47 in all.
    return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

// Projects the point onto the line through a and b and measures to the nearest point between them.
// The two ends must differ, or the division is by zero.
double segmentDistance(double x, double y, double ax, double ay, double bx, double by) {
    const double dx = bx - ax;
    const double dy = by - ay;
    // Without the clamp the distance would be to the endless line; with it, strokes stop at their
    // ends and get round caps.
    const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// Colour of one point of the unit square (0..1, y down), premultiplied.
Colour sample(double x, double y) {
    // A half side of 0.47 leaves a clear margin of 0.03 on each side, about 7.7 pixels at size
    // 256.
    if (roundedSquareDistance(x - 0.5, y - 0.5, 0.47, 0.2) > 0)
        return {0, 0, 0, 0};
    // The smallest distance joins the top bar, the diagonal and the bottom bar into one shape,
    // with no seams where they meet.
    const double z = std::min({segmentDistance(x, y, 0.31, 0.31, 0.69, 0.31),
                               segmentDistance(x, y, 0.69, 0.31, 0.31, 0.69),
                               segmentDistance(x, y, 0.31, 0.69, 0.69, 0.69)});
    // The limit is half the stroke's width: strokes are 0.15 of the side, or 2.4 pixels at size
    // 16.
    if (z < 0.075)
        return kAccent;
    const double t = y;
    return {kTileTop.r + (kTileBottom.r - kTileTop.r) * t, kTileTop.g + (kTileBottom.g - kTileTop.g) * t,
            kTileTop.b + (kTileBottom.b - kTileTop.b) * t, 1.0};
}

// Rows top to bottom, BGRA, straight alpha.
std::vector<std::uint8_t> draw(int size) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            Colour sum{0, 0, 0, 0};
            for (int sy = 0; sy < kSubsamples; ++sy) {
                for (int sx = 0; sx < kSubsamples; ++sx) {
                    // Adding 0.5 puts samples at the middle of their cells, at 0.125, 0.375, 0.625
                    // and 0.875 of a pixel, so the drawing is not shifted to one side.
                    const Colour c = sample((px + (sx + 0.5) / kSubsamples) / size,
                                            (py + (sy + 0.5) / kSubsamples) / size);
                    sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
                }
            }
            const double n = kSubsamples * kSubsamples;
            const double alpha = sum.a / n;
            // Dividing by alpha turns the average back into straight colour; otherwise edge pixels
            // would darken. With 8 of 16 points red, the red average is 0.443, alpha is 0.5, and
            // the channel returns to 226. The test for zero alpha keeps empty pixels from dividing
            // by zero.
            const auto channel = [&](double premultiplied) {
                return static_cast<std::uint8_t>(
                    alpha > 0 ? std::lround(std::clamp(premultiplied / n / alpha, 0.0, 1.0) * 255) : 0);
            };
            std::uint8_t *out = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
            out[0] = channel(sum.b);
            out[1] = channel(sum.g);
            out[2] = channel(sum.r);
            out[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
        }
    }
    return pixels;
}

// Low byte first, as icon files require; bits above the lowest 16 are dropped.
void put16(std::vector<std::uint8_t> &out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

void put32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// A 32-bit device-independent bitmap as icon files hold it: bottom-up colour rows, then an
// AND mask of zeros (the alpha channel decides).
std::vector<std::uint8_t> iconImage(int size) {
    const std::vector<std::uint8_t> pixels = draw(size);
    // The mask has one bit per pixel, and its rows are padded to whole 4-byte units: 4 bytes for
    // size 20, 8 bytes for size 48.
    const std::uint32_t maskRow = static_cast<std::uint32_t>(((size + 31) / 32) * 4);
    std::vector<std::uint8_t> image;
    put32(image, 40);
    put32(image, static_cast<std::uint32_t>(size));
    // The height is doubled because in an icon it counts the colour rows and the mask rows
    // together.
    put32(image, static_cast<std::uint32_t>(size * 2));
    put16(image, 1);
    put16(image, 32);
    put32(image, 0);
    put32(image, static_cast<std::uint32_t>(size * size * 4) + maskRow * size);
    // These 16 bytes bring the header to the 40 bytes declared in its first field.
    for (int i = 0; i < 4; ++i)
        put32(image, 0);
    // draw puts the top row first, so the rows are copied from the last to the first.
    for (int row = size - 1; row >= 0; --row) {
        const auto begin = pixels.begin() + static_cast<std::ptrdiff_t>(row) * size * 4;
        image.insert(image.end(), begin, begin + size * 4);
    }
    image.insert(image.end(), static_cast<std::size_t>(maskRow) * size, 0);
    return image;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::cerr << "usage: zelmo_app_icon OUTPUT.ico\n";
        return 2;
    }
    std::vector<std::vector<std::uint8_t>> images;
    for (int size : kSizes)
        images.push_back(iconImage(size));

    std::vector<std::uint8_t> file;
    put16(file, 0);
    put16(file, 1);
    put16(file, static_cast<unsigned>(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image, which is byte 150
    // for nine images.
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int size = kSizes[i];
        // One byte cannot hold 256, and the format reads 0 as that size.
        file.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
        file.push_back(static_cast<std::uint8_t>(size == 256 ? 0 : size));
        file.push_back(0);
        file.push_back(0);
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<std::uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    for (const auto &image : images)
        file.insert(file.end(), image.begin(), image.end());

    const std::string path = argv[1];
    // The bytes go to a neighbouring name first, so a failed write leaves what already stood at
    // the path untouched.
    const std::string partial = path + ".partial";
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
    // Closing flushes the buffer, so the stream must be tested after it to catch errors that
    // appear only then.
    out.close();
    if (!out || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        std::cerr << "zelmo_app_icon: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}
