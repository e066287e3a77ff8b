/*
 * Paints a dotted, softly lit globe with glowing routes on a starry sky, using nothing but
 * arithmetic and fixed seeds. One Globe holds the placement and rotation that the layers share,
 * and they are painted back to front, so their order decides what covers what. Surface points
 * start as unit vectors in the globe's own frame, are rotated into the viewer's frame, where a
 * positive z means the near side, and are then projected by dropping z. Grain comes last, directly
 * on the finished pixels.
 */
#include "login_globe.h"

#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

Vec3 operator+(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator*(Vec3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The vector must not be zero, as its length is the divisor.
Vec3 normalised(Vec3 a) {
    return a * (1.0 / std::sqrt(dot(a, a)));
}

// Screen axes: x to the right, y up, z towards the viewer. The light comes from the upper right,
// so the lit limb faces away from the form card on the left.
const Vec3 light = normalised({0.62, 0.48, 0.62});

// Eases from 0 to 1 with no slope at either end. The edges must differ, because their distance is
// the divisor.
double smoothstep(double edge0, double edge1, double x) {
    const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// A fixed value noise, so every run draws the same picture.
double hashCorner(int x, int y, int z) {
    // Unsigned arithmetic wraps by definition, so negative cells and overflowing products still
    // give a defined hash.
    std::uint32_t h =
        std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u + std::uint32_t(z) * 2147483647u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits are mapped to the range -1 to 1.
    return (h & 0xFFFFFF) / double(0xFFFFFF) * 2.0 - 1.0;
}

// Blends the hashed values of the eight corners of the unit cell around p.
double valueNoise(Vec3 p) {
    // Rounding down matters below zero: -0.3 belongs to cell -1 with fraction 0.7, where a plain
    // cast would give cell 0 and a negative fraction.
    const int ix = int(std::floor(p.x)), iy = int(std::floor(p.y)), iz = int(std::floor(p.z));
    const double fx = p.x - ix, fy = p.y - iy, fz = p.z - iz;
    // The eased fractions are flat at the cell borders, which hides creases between neighbouring
    // cells.
    const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy), uz = fz * fz * (3 - 2 * fz);
    double result = 0;
    for (int c = 0; c < 8; ++c) {
        const int dx = c & 1, dy = (c >> 1) & 1, dz = (c >> 2) & 1;
        // The eight weights add up to 1, so the result stays within -1 to 1.
        const double w = (dx ? ux : 1 - ux) * (dy ? uy : 1 - uy) * (dz ? uz : 1 - uz);
        result += w * hashCorner(ix + dx, iy + dy, iz + dz);
    }
    return result;
}

// Sums five octaves, each finer and half as strong as the last. The amplitudes add up to about
// 1.07, which bounds the result, and the offset per octave keeps their lattices from lining up.
double landField(Vec3 p) {
    double sum = 0, amplitude = 0.55, frequency = 1.6;
    for (int octave = 0; octave < 5; ++octave) {
        sum += amplitude * valueNoise(p * frequency + Vec3{11.3, 4.7, 7.1} * octave);
        amplitude *= 0.5;
        frequency *= 2.05;
    }
    return sum;
}

class Globe {
public:
    Globe(QPointF centre, double radius, double spin, double tilt)
        : m_centre(centre), m_radius(radius), m_spin(spin), m_tilt(tilt) {}

    // Longitude 0, latitude 0 is (0, 0, 1), facing the viewer before any rotation; longitude 90
    // points right.
    static Vec3 onSphere(double lonDeg, double latDeg) {
        const double lon = lonDeg * pi / 180, lat = latDeg * pi / 180;
        return {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
    }

    // Turns a point of the globe's own frame into the viewer's frame.
    Vec3 view(Vec3 p) const {
        // Spin about the polar axis comes before the tilt, so the spin leaves the poles in place.
        // A tilt of 0.3 takes the north pole to about (0, 0.96, 0.30), leaning towards the viewer.
        // Lengths are kept, so lifted points stay lifted.
        const double cs = std::cos(m_spin), ss = std::sin(m_spin);
        const Vec3 spun{p.x * cs + p.z * ss, p.y, -p.x * ss + p.z * cs};
        const double ct = std::cos(m_tilt), st = std::sin(m_tilt);
        return {spun.x, spun.y * ct - spun.z * st, spun.y * st + spun.z * ct};
    }

    // A parallel projection: z is ignored, so callers test it themselves to hide the far side. The
    // sign of y flips because Qt's y grows downwards.
    QPointF toScreen(Vec3 v) const { return {m_centre.x() + m_radius * v.x, m_centre.y() - m_radius * v.y}; }
    QPointF centre() const { return m_centre; }
    double radius() const { return m_radius; }

private:
    QPointF m_centre;
    double m_radius;
    double m_spin;
    double m_tilt;
};

// The cosine between a unit normal and the light, held at zero on the dark side.
double lit(Vec3 normal) {
    return std::max(0.0, dot(normal, light));
}

void drawSky(QPainter &p, QSize size, const Globe &globe) {
    p.fillRect(QRect(QPoint(0, 0), size), QColor(0x08, 0x09, 0x0B));

    QRadialGradient haze(globe.centre() + QPointF(globe.radius() * 0.2, -globe.radius() * 0.15),
                         globe.radius() * 2.1);
    haze.setColorAt(0, QColor(46, 56, 74, 120));
    haze.setColorAt(0.45, QColor(26, 31, 42, 70));
    haze.setColorAt(1, QColor(8, 9, 11, 0));
    p.fillRect(QRect(QPoint(0, 0), size), haze);

    std::mt19937 random(20240611u);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 260; ++i) {
        const QPointF at(unit(random) * size.width(), unit(random) * size.height());
        // Stars behind the globe are skipped before their strength is drawn from the generator, so
        // a change of the globe's size or place also changes the stars that follow.
        const double distance = std::hypot(at.x() - globe.centre().x(), at.y() - globe.centre().y());
        if (distance < globe.radius() * 1.08)
            continue;
        // Cubing makes faint stars far more common: a draw of 0.5 gives 0.125, hence alpha 22 and
        // a radius of about 0.61.
        const double strength = std::pow(unit(random), 3.0);
        p.setBrush(QColor(200, 210, 230, int(14 + 70 * strength)));
        const double r = 0.5 + 0.9 * strength;
        p.drawEllipse(at, r, r);
    }
}

void drawAtmosphere(QPainter &p, const Globe &globe) {
    const double r = globe.radius();
    QRadialGradient halo(globe.centre(), r * 1.32);
    // Gradient stops are fractions of the halo's radius, so this one falls exactly on the globe's
    // rim. The part inside is later covered by the opaque body.
    const double edge = 1.0 / 1.32;
    halo.setColorAt(0, QColor(120, 140, 175, 0));
    halo.setColorAt(edge * 0.97, QColor(120, 140, 175, 60));
    halo.setColorAt(edge, QColor(150, 170, 205, 70));
    halo.setColorAt(edge + 0.06, QColor(110, 130, 170, 26));
    halo.setColorAt(1, QColor(90, 110, 150, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(globe.centre(), r * 1.32, r * 1.32);
}

void drawBody(QPainter &p, const Globe &globe) {
    const double r = globe.radius();
    // The bright centre is shifted right and up to agree with the light direction.
    QRadialGradient body(globe.centre() + QPointF(r * 0.38, -r * 0.34), r * 1.45);
    body.setColorAt(0, QColor(0x1A, 0x1E, 0x26));
    body.setColorAt(0.5, QColor(0x0E, 0x10, 0x15));
    body.setColorAt(1, QColor(0x06, 0x07, 0x09));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(globe.centre(), r, r);
}

void drawGraticule(QPainter &p, const Globe &globe) {
    // Walks a curve in steps of one degree, giving each short segment its own alpha from the light
    // at its middle. A segment is drawn just when both its ends are on the near side.
    const auto strokeLine = [&](auto pointAt, double from, double to) {
        Vec3 previous = globe.view(pointAt(from));
        for (double t = from + 1.0; t <= to + 1e-9; t += 1.0) {
            const Vec3 next = globe.view(pointAt(t));
            if (previous.z > 0 && next.z > 0) {
                const Vec3 mid = normalised(previous + next);
                const double fade = smoothstep(0.0, 0.35, mid.z);
                const int alpha = int(fade * (10 + 58 * lit(mid)));
                p.setPen(QPen(QColor(170, 186, 214, alpha), 1.1, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(globe.toScreen(previous), globe.toScreen(next));
            }
            previous = next;
        }
    };
    // The poles are left out, as a circle of latitude shrinks to a point there.
    for (int lat = -75; lat <= 75; lat += 15)
        strokeLine([lat](double lon) { return Globe::onSphere(lon, lat); }, -180, 180);
    // Stops before 180, which is the same meridian as -180 and would be drawn twice.
    for (int lon = -180; lon < 180; lon += 15)
        strokeLine([lon](double lat) { return Globe::onSphere(lon, lat); }, -90, 90);
}

struct Dot {
    Vec3 v;
    bool land;
};

// Land is decided in the globe's own frame, so a new spin or tilt turns the continents without
// reshaping them.
std::vector<Dot> dotLattice() {
    std::vector<Dot> dots;
    const double step = 1.5;
    for (double lat = -84; lat <= 84; lat += step) {
        const double ring = std::cos(lat * pi / 180);
        // The count follows the ring's circumference to keep the spacing even: 240 dots on the
        // equator, 120 at latitude 60.
        const int count = std::max(1, int(std::round(360.0 / step * ring)));
        for (int i = 0; i < count; ++i) {
            const double lon = -180 + (i + 0.5) * 360.0 / count;
            const Vec3 v = Globe::onSphere(lon, lat);
            // Fewer land masses towards the poles, as on the real globe.
            const double field = landField(v) - 0.05 - 0.18 * std::pow(std::abs(v.y), 3);
            dots.push_back({v, field > 0.0});
        }
    }
    return dots;
}

void drawDots(QPainter &p, const Globe &globe, const std::vector<Dot> &dots) {
    p.setPen(Qt::NoPen);
    for (const Dot &dot : dots) {
        const Vec3 v = globe.view(dot.v);
        // The cut-off equals the start of the fade below, so dots near the limb vanish gradually.
        if (v.z <= 0.02)
            continue;
        const double fade = smoothstep(0.02, 0.3, v.z);
        const double shade = lit(v);
        // Dots shrink towards the limb, from full size at the centre to a little over half.
        const double size = (0.55 + 0.45 * v.z);
        if (dot.land) {
            p.setBrush(QColor(214, 222, 236, int(fade * (38 + 170 * std::pow(shade, 1.3)))));
            p.drawEllipse(globe.toScreen(v), 1.9 * size, 1.9 * size);
        } else {
            p.setBrush(QColor(150, 165, 190, int(fade * (8 + 30 * shade))));
            p.drawEllipse(globe.toScreen(v), 1.0 * size, 1.0 * size);
        }
    }
}

void drawRimLight(QPainter &p, const Globe &globe) {
    const double r = globe.radius();
    const int extent = int(std::ceil(r * 2)) + 4;
    // The rim needs a layer of its own: the masking step below scales the alpha of everything
    // already painted, which on the main image would affect the whole picture.
    QImage layer(extent, extent, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is drawn onto the picture.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        const QPointF c(extent / 2.0, extent / 2.0);
        QRadialGradient rim(c, r);
        rim.setColorAt(0, QColor(160, 180, 215, 0));
        rim.setColorAt(0.78, QColor(160, 180, 215, 0));
        rim.setColorAt(0.96, QColor(170, 190, 225, 70));
        rim.setColorAt(1, QColor(205, 220, 245, 150));
        lp.setPen(Qt::NoPen);
        lp.setBrush(rim);
        lp.drawEllipse(c, r, r);
        // Only the limb that faces the light glows.
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // Runs from the limb point nearest the light to the opposite one. Just the alpha of its
        // stops counts, from full strength down to 10 of 255.
        QLinearGradient side(c + QPointF(r * light.x, -r * light.y), c - QPointF(r * light.x, -r * light.y));
        side.setColorAt(0, QColor(0, 0, 0, 255));
        side.setColorAt(0.55, QColor(0, 0, 0, 60));
        side.setColorAt(1, QColor(0, 0, 0, 10));
        lp.fillRect(layer.rect(), side);
    }
    p.drawImage(globe.centre() - QPointF(extent / 2.0, extent / 2.0), layer);
}

// Links between a few land points, lifted off the surface like routes through a tunnel.
void drawRoutes(QPainter &p, const Globe &globe) {
    // Each row holds longitude and latitude of the start, then of the end, in degrees. Points
    // shared by several routes get their glow painted once per route, so they look brighter.
    const std::array<std::array<double, 4>, 6> routes{{
        {-12, 48, 28, 36},
        {28, 36, 62, 22},
        {-12, 48, 6, 8},
        {28, 36, 40, 58},
        {62, 22, 48, -4},
        {6, 8, 40, -20},
    }};
    for (const auto &route : routes) {
        const Vec3 a = Globe::onSphere(route[0], route[1]);
        const Vec3 b = Globe::onSphere(route[2], route[3]);
        // Rounding can push the dot product slightly past 1, where acos would return NaN.
        const double angle = std::acos(std::clamp(dot(a, b), -1.0, 1.0));
        const int steps = 160;
        QPointF previous;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            const double s = std::sin(angle);
            // Moves along the great circle at an even pace. The ends must neither coincide nor lie
            // opposite each other, or s would be zero or nearly so.
            const Vec3 onArc = a * (std::sin((1 - t) * angle) / s) + b * (std::sin(t * angle) / s);
            // Zero lift at both ends and the most halfway, growing with the distance: a route
            // spanning 1 radian peaks at 1.16 radii.
            const double lift = 1.0 + 0.16 * angle * std::sin(pi * t);
            const Vec3 v = globe.view(onArc * lift);
            const QPointF at = globe.toScreen(v);
            if (i > 0 && v.z > 0) {
                const double ends = smoothstep(0.0, 0.25, t) * smoothstep(0.0, 0.25, 1 - t);
                const int alpha = int(40 + 120 * ends);
                p.setPen(QPen(QColor(222, 230, 244, alpha), 1.4, Qt::SolidLine, Qt::FlatCap));
                p.drawLine(previous, at);
            }
            // Updated for hidden points too, so a route coming into view starts from its
            // neighbouring point and not from where it disappeared.
            previous = at;
        }
        for (const Vec3 &end : {a, b}) {
            const Vec3 v = globe.view(end);
            if (v.z <= 0)
                continue;
            const QPointF at = globe.toScreen(v);
            QRadialGradient glow(at, 16);
            glow.setColorAt(0, QColor(225, 234, 248, 110));
            glow.setColorAt(1, QColor(225, 234, 248, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(at, 16, 16);
            p.setBrush(QColor(240, 244, 250, 230));
            p.drawEllipse(at, 2.6, 2.6);
        }
    }
}

void drawVignette(QPainter &p, QSize size) {
    // Centred close to the globe, so the darkening falls mainly on the far edges.
    QRadialGradient vignette(QPointF(size.width() * 0.6, size.height() * 0.48), size.width() * 0.75);
    vignette.setColorAt(0, QColor(0, 0, 0, 0));
    vignette.setColorAt(0.65, QColor(0, 0, 0, 40));
    vignette.setColorAt(1, QColor(0, 0, 0, 150));
    p.fillRect(QRect(QPoint(0, 0), size), vignette);
}

// A faint grain keeps the long dark gradients from banding.
void addGrain(QImage &image) {
    std::mt19937 random(77u);
    std::uniform_int_distribution<int> grain(-1, 1);
    for (int y = 0; y < image.height(); ++y) {
        // Reading the row as QRgb relies on the image having 32 bits per pixel.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // One offset for all three channels changes the brightness and adds no colour speckle.
            const int d = grain(random);
            const QRgb c = line[x];
            line[x] = qRgb(std::clamp(qRed(c) + d, 0, 255), std::clamp(qGreen(c) + d, 0, 255),
                           std::clamp(qBlue(c) + d, 0, 255));
        }
    }
}

} // namespace

QImage drawLoginGlobe(QSize size) {
    // The new image's pixels are uninitialised, so drawSky, which fills the whole area with an
    // opaque colour, must come first.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Sized by the height alone: 1000 pixels give a radius of 390, so the globe fits from top to
    // bottom.
    const double radius = size.height() * 0.39;
    const Globe globe(QPointF(size.width() * 0.62, size.height() * 0.5), radius, -0.35, 0.3);

    drawSky(p, size, globe);
    drawAtmosphere(p, globe);
    drawBody(p, globe);
    drawGraticule(p, globe);
    drawDots(p, globe, dotLattice());
    drawRimLight(p, globe);
    drawRoutes(p, globe);
    drawVignette(p, size);
    // The painter has to release the image before addGrain writes to its rows directly.
    p.end();

    addGrain(image);
    return image;
}
