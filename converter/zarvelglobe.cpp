#include "converter/zarvelglobe.h"

#include "converter/octree.h"
#include "converter/picture.h"
#include "converter/voxfile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>
#ifdef ZARVEL_STEPTIMES
#include <chrono>
#include <cstdio>
#endif

namespace zarvelglobe {

namespace {

// pi and two pi as the geometry has always used them; the truncations below
// depend on these exact values.
constexpr double pi = 3.141592;
constexpr double twopi = 6.283184;
constexpr int maxcolours = 255;
// The bounding box before any voxel is seen.
constexpr std::int64_t emptyboxminimum = 99999999;
constexpr std::int64_t emptyboxmaximum = 0;

// A colour: r, g, b, a.
using colour = std::array<std::uint8_t, 4>;

std::uint32_t colourkey(const colour& c) {
    return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8 |
           static_cast<std::uint32_t>(c[2]) << 16 | static_cast<std::uint32_t>(c[3]) << 24;
}

// A cube of 2r cells a side, indexed [z][y][x], one colour index a cell,
// every cell 0 when made.
class voxelcube {
  public:
    voxelcube() = default;
    explicit voxelcube(std::int64_t side)
        : side_(side), cells_(static_cast<std::size_t>(side * side * side)) {}

    std::int64_t side() const { return side_; }
    std::uint8_t* row(std::int64_t z, std::int64_t y) {
        return cells_.data() + static_cast<std::size_t>((z * side_ + y) * side_);
    }
    const std::uint8_t* row(std::int64_t z, std::int64_t y) const {
        return cells_.data() + static_cast<std::size_t>((z * side_ + y) * side_);
    }
    std::uint8_t at(std::int64_t z, std::int64_t y, std::int64_t x) const { return row(z, y)[x]; }

  private:
    std::int64_t side_ = 0;
    bytearea cells_;
};

// The first and last x of a row that can hold a voxel; empty when first > last.
struct rowspan {
    std::int32_t first = 0, last = -1;
};

// The shell cube, the least and greatest cube indices of its voxels, how
// many there are, and for each row (z, y) the span of x that holds them.
struct shell {
    voxelcube vtx;
    std::vector<rowspan> spans;
    std::int64_t minx = emptyboxminimum, miny = emptyboxminimum, minz = emptyboxminimum;
    std::int64_t maxx = emptyboxmaximum, maxy = emptyboxmaximum, maxz = emptyboxmaximum;
    std::size_t count = 0;

    bool empty() const { return maxx < minx; }
};

// The largest s with s * s <= value, for value >= 0.
std::int64_t floorsqrt(std::int64_t value) {
    auto s = static_cast<std::int64_t>(std::sqrt(static_cast<double>(value)));
    while (s > 0 && s * s > value)
        --s;
    while ((s + 1) * (s + 1) <= value)
        ++s;
    return s;
}

// The memory the kernel says it can still hand out without swapping, or -1
// where that is not known.
double availablememorybytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    double kilobytes = 0;
    std::string unit;
    while (meminfo >> key >> kilobytes >> unit)
        if (key == "MemAvailable:") return kilobytes * 1024.0;
    return -1;
}

// With ZARVEL_STEPTIMES defined (a benchmark build), each step's wall time
// goes to standard error; otherwise the marks cost nothing.
class steptimes {
  public:
#ifdef ZARVEL_STEPTIMES
    void mark(const char* step) {
        const auto now = std::chrono::steady_clock::now();
        std::fprintf(stderr, "%-18s %8.2f ms\n", step,
                     std::chrono::duration<double, std::milli>(now - last_).count());
        last_ = now;
    }

  private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
#else
    void mark(const char*) {}
#endif
};

// One conversion: the request, the state its steps share, and the steps.
class conversion {
  public:
    conversion(const std::string& picpath, const std::string& voxpath, std::int64_t heightlimit,
               std::int64_t d1, bool removehide)
        : picpath_(picpath), voxpath_(voxpath), heightlimit_(heightlimit), d1_(d1),
          removehide_(removehide) {}

    std::string run();

  private:
    picture imgload(const std::string& fname) const;
    static colour tocol(const std::uint8_t* cnd) { return {cnd[0], cnd[1], cnd[2], cnd[3]}; }
    void getpalette(const picture& imgbufpic);
    std::uint8_t getcolindex(const colour& c) const;
    std::uint8_t geta(std::uint8_t cid) const;
    colour getrgba(std::int64_t cid) const;
    static voxelcube emptybox(std::int64_t r);
    void sphere(const picture& img2d, std::int64_t r, voxelcube& zv) const;
    static std::int64_t distance(std::int64_t x, std::int64_t y, std::int64_t z) {
        return x * x + y * y + z * z;
    }
    shell minmax(voxelcube&& zv, std::int64_t r1, std::int64_t d1) const;
    std::size_t plusmin(const shell& zv, bool removehide, voxbuffer& vtx) const;
    void checkmemory(std::int64_t r) const;
    std::uint8_t coordinatebyte(std::int64_t coordinate) const {
        if (coordinate > largestcoordinate) failcoordinate(coordinate);
        return static_cast<std::uint8_t>(coordinate);
    }
    [[noreturn]] void failcoordinate(std::int64_t coordinate) const;

    const std::string& picpath_;
    const std::string& voxpath_;

    int limitalpha_ = 0;
    std::int64_t cropleft_ = 0, croptop_ = 0, cropright_ = 0, cropbottom_ = 0;
    std::int64_t heightlimit_;
    std::int64_t d1_;
    bool removehide_;
    std::unordered_map<std::uint32_t, std::uint8_t> col_;
    std::vector<colour> colindex_;
    std::int64_t w_ = 0, h_ = 0, r_ = 0;
};

picture conversion::imgload(const std::string& fname) const {
    const std::vector<std::uint8_t> bytes = readwholefile(fname);
    picture loaded = decodepicture(bytes.data(), bytes.size(), fname);
    picture cropped = croppicture(loaded, cropleft_, croptop_, cropright_, cropbottom_);
    octreequantise(cropped.rgba.data(), cropped.rgba.size() / 4, maxcolours);
    return cropped;
}

void conversion::getpalette(const picture& imgbufpic) {
    col_.clear();
    colindex_.clear();
    int num = 0;
    const std::int64_t ylen = imgbufpic.height;
    const std::int64_t xlen = imgbufpic.width;
    for (std::int64_t y = 0; y < ylen; ++y) {
        for (std::int64_t x = 0; x < xlen; ++x) {
            const colour c = tocol(imgbufpic.pixel(y, x));
            if (col_.contains(colourkey(c))) continue;
            if (num == maxcolours)
                throw conversion_error("picture '" + picpath_ + "' keeps more than 255 colours");
            col_.emplace(colourkey(c), static_cast<std::uint8_t>(num + 1));
            colindex_.push_back(c);
            ++num;
        }
    }
}

std::uint8_t conversion::getcolindex(const colour& c) const {
    const auto found = col_.find(colourkey(c));
    if (found == col_.end()) throw conversion_error("colour missing from the palette");
    return found->second;
}

std::uint8_t conversion::geta(std::uint8_t cid) const {
    return cid == 0 ? 0 : getrgba(cid)[3];
}

colour conversion::getrgba(std::int64_t cid) const {
    if (cid == 0) return {0, 0, 0, 0};
    if (cid < 0 || cid > static_cast<std::int64_t>(colindex_.size()))
        throw conversion_error("colour index " + std::to_string(cid) + " outside the palette");
    return colindex_[static_cast<std::size_t>(cid - 1)];
}

voxelcube conversion::emptybox(std::int64_t r) {
    return voxelcube(2 * r);
}

// The latitude depends on the layer alone and the longitude on the column
// (y, x) alone, so each is computed once, with exactly the per-cell formula.
void conversion::sphere(const picture& img2d, std::int64_t r, voxelcube& zv) const {
    const std::int64_t n = 2 * r;
    const double radius = static_cast<double>(r);
    const double width = static_cast<double>(w_);
    const double height = static_cast<double>(h_);

    std::vector<std::int32_t> columns(static_cast<std::size_t>(n * n));
    for (std::int64_t yi = 0; yi < n; ++yi) {
        for (std::int64_t xi = 0; xi < n; ++xi) {
            const double posy = static_cast<double>(yi - r);
            const double posx = static_cast<double>(xi - r);
            const double u = std::atan2(posy / radius, posx / radius) / twopi + 0.5;
            std::int64_t xt = static_cast<std::int64_t>(u * width);
            if (xt < 0) xt = w_ - 1;
            if (xt > w_ - 1) xt = xt - w_;
            columns[static_cast<std::size_t>(yi * n + xi)] = static_cast<std::int32_t>(xt);
        }
    }

    // The colour index of every pixel, looked up once instead of per cell.
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(w_ * h_));
    for (std::int64_t y = 0; y < h_; ++y)
        for (std::int64_t x = 0; x < w_; ++x)
            indices[static_cast<std::size_t>(y * w_ + x)] = getcolindex(tocol(img2d.pixel(y, x)));

    // Only the cells of the ball (squared distance at most r * r) are
    // painted: no later step reads any other cell, and the rest of the
    // cube stays 0.
    const std::int64_t rr = r * r;
    for (std::int64_t zi = 0; zi < n; ++zi) {
        const double posz = static_cast<double>(zi - r);
        const double v = std::asin(posz / radius) / pi + 0.5;
        std::int64_t yt = h_ - static_cast<std::int64_t>(v * height);
        if (yt < 0) yt = 0;
        if (yt > h_ - 1) yt = h_ - 1;
        if (yt > heightlimit_) continue;
        const std::uint8_t* texels = indices.data() + static_cast<std::size_t>(yt * w_);
        for (std::int64_t yi = 0; yi < n; ++yi) {
            const std::int64_t c = distance(0, yi - r, zi - r);
            if (c > rr) continue;
            const std::int64_t outer = floorsqrt(rr - c);
            std::uint8_t* cells = zv.row(zi, yi);
            const std::int32_t* xts = columns.data() + static_cast<std::size_t>(yi * n);
            const std::int64_t last = std::min(r + outer, n - 1);
            for (std::int64_t xi = r - outer; xi <= last; ++xi)
                cells[xi] = texels[xts[xi]];
        }
    }
}

// The shell is cut out of the sphere cube in place: that cube is read by no
// later step, and keeping one cube instead of two halves the memory.
shell conversion::minmax(voxelcube&& zv, std::int64_t r1, std::int64_t d1) const {
    shell result;
    result.vtx = std::move(zv);
    const std::int64_t rr1 = r1 * r1;
    // Any inner radius above r1 leaves the shell empty; taking r1 + 1 for
    // every negative d1 keeps r1 - d1 and its square from overflowing.
    std::int64_t r2 = d1 < 0 ? r1 + 1 : (d1 >= r1 ? 0 : r1 - d1);
    if (r2 < 0) r2 = 0;
    const std::int64_t rrd = r2 * r2;

    // Along one row the squared distance is c + posx * posx, so the kept
    // cells (rrd <= distance <= rr1) form at most two runs of x, found with
    // integer square roots: exactly the cells the per-cell test keeps.
    // Outside the outer radius the cube holds nothing (see sphere); inside
    // the inner one the cells are cleared.
    const std::int64_t n = result.vtx.side();
    result.spans.resize(static_cast<std::size_t>(n * n));
    auto keep = [&](std::int64_t zi, std::int64_t yi, std::int64_t first, std::int64_t last) {
        first = std::max<std::int64_t>(first + r_, 0);
        last = std::min<std::int64_t>(last + r_, n - 1);
        const std::uint8_t* items = result.vtx.row(zi, yi);
        std::int64_t lo = n, hi = -1;
        for (std::int64_t xi = first; xi <= last; ++xi) {
            if (items[xi] == 0) continue;
            lo = std::min(lo, xi);
            hi = xi;
            ++result.count;
        }
        if (hi < 0) return;
        rowspan& span = result.spans[static_cast<std::size_t>(zi * n + yi)];
        if (span.last < span.first) span.first = static_cast<std::int32_t>(lo);
        span.last = static_cast<std::int32_t>(hi);
        if (result.minx > lo) result.minx = lo;
        if (result.miny > yi) result.miny = yi;
        if (result.minz > zi) result.minz = zi;
        if (result.maxx < hi) result.maxx = hi;
        if (result.maxy < yi) result.maxy = yi;
        if (result.maxz < zi) result.maxz = zi;
    };
    auto clear = [&](std::int64_t zi, std::int64_t yi, std::int64_t first, std::int64_t last) {
        first = std::max<std::int64_t>(first + r_, 0);
        last = std::min<std::int64_t>(last + r_, n - 1);
        if (first <= last)
            std::memset(result.vtx.row(zi, yi) + first, 0,
                        static_cast<std::size_t>(last - first + 1));
    };
    for (std::int64_t zi = 0; zi < n; ++zi) {
        const std::int64_t posz = zi - r_;
        for (std::int64_t yi = 0; yi < n; ++yi) {
            const std::int64_t c = distance(0, yi - r_, posz);
            if (c > rr1) continue;
            const std::int64_t outer = floorsqrt(rr1 - c); // |posx| <= outer
            if (rrd <= c) {
                keep(zi, yi, -outer, outer);
                continue;
            }
            const std::int64_t inner = floorsqrt(rrd - c - 1) + 1; // |posx| >= inner
            if (inner > outer) {
                clear(zi, yi, -outer, outer);
                continue;
            }
            clear(zi, yi, 1 - inner, inner - 1);
            keep(zi, yi, -outer, -inner);
            keep(zi, yi, inner, outer);
        }
    }
    return result;
}

// Records are kept in their stored form, so the first coordinate beyond 255,
// in record order, ends the conversion here rather than when the file is
// assembled; nothing between the two could fail first.
void conversion::failcoordinate(std::int64_t coordinate) const {
    throw conversion_error("cannot convert '" + picpath_ + "': voxel coordinate " +
                           std::to_string(coordinate) +
                           " does not fit in a .vox model (largest 255)");
}

// Appends the records to vtx, four bytes each, and returns their count.
std::size_t conversion::plusmin(const shell& zv, bool removehide, voxbuffer& vtx) const {
    std::array<bool, 256> opaque{};
    for (std::size_t cid = 0; cid <= colindex_.size(); ++cid)
        opaque[cid] = geta(static_cast<std::uint8_t>(cid)) > limitalpha_;

    const voxelcube& cube = zv.vtx;
    const std::int64_t n = cube.side();
    std::uint8_t* const first = vtx.room(zv.count * voxelrecordbytes);
    std::uint8_t* out = first;
    for (std::int64_t zi = 0; zi < n; ++zi) {
        for (std::int64_t yi = 0; yi < n; ++yi) {
            const std::uint8_t* items = cube.row(zi, yi);
            const bool testrow =
                removehide && yi > 0 && zi > 0 && yi < zv.maxy - 1 && zi < zv.maxz - 1;
            const std::uint8_t* below = testrow ? cube.row(zi - 1, yi) : nullptr;
            const std::uint8_t* above = testrow ? cube.row(zi + 1, yi) : nullptr;
            const std::uint8_t* front = testrow ? cube.row(zi, yi - 1) : nullptr;
            const std::uint8_t* back = testrow ? cube.row(zi, yi + 1) : nullptr;
            // Every other cell of the row is empty.
            const rowspan span = zv.spans[static_cast<std::size_t>(zi * n + yi)];
            for (std::int64_t xi = span.first; xi <= span.last; ++xi) {
                const std::uint8_t item = items[xi];
                if (!opaque[item]) continue;
                // A voxel whose six face neighbours are all opaque is hidden.
                if (testrow && xi > 0 && xi < zv.maxx - 1 && opaque[below[xi]] &&
                    opaque[above[xi]] && opaque[front[xi]] && opaque[back[xi]] &&
                    opaque[items[xi - 1]] && opaque[items[xi + 1]])
                    continue;
                out[0] = coordinatebyte(xi - zv.minx);
                out[1] = coordinatebyte(yi - zv.miny);
                out[2] = coordinatebyte(zi - zv.minz);
                out[3] = item;
                out += voxelrecordbytes;
            }
        }
    }
    const auto written = static_cast<std::size_t>(out - first);
    vtx.commit(written);
    return written / voxelrecordbytes;
}

// Fails before anything large is allocated when the cube and the file
// buffer cannot fit: on Linux a too large allocation may succeed and the
// process be killed later, when the memory is touched.
void conversion::checkmemory(std::int64_t r) const {
    const double side = 2.0 * static_cast<double>(r);
    const double radius = static_cast<double>(r) + 1.0;
    const double ballvoxels = 4.0 / 3.0 * std::numbers::pi * radius * radius * radius;
    const double needed = side * side * side + voxelrecordbytes * ballvoxels;
    const double available = availablememorybytes();
    if (available >= 0 && needed > available)
        throw conversion_error(
            "picture '" + picpath_ + "' is too wide: its sphere of radius " + std::to_string(r) +
            " needs " + std::to_string(static_cast<long long>(needed / 1048576.0)) +
            " MiB, and only " + std::to_string(static_cast<long long>(available / 1048576.0)) +
            " MiB are available");
}

std::string conversion::run() {
    steptimes times;
    limitalpha_ = 32;
    cropleft_ = cropright_ = croptop_ = cropbottom_ = 0;

    picture imgbufpic = imgload(picpath_);
    times.mark("load and quantise");
    getpalette(imgbufpic);
    times.mark("palette");
    w_ = imgbufpic.width;
    h_ = imgbufpic.height;
    r_ = static_cast<std::int64_t>(static_cast<double>(w_) / pi * 0.5);

    checkmemory(r_);
    voxelcube vtx3d = emptybox(r_);
    sphere(imgbufpic, r_, vtx3d);
    imgbufpic = {};
    times.mark("sphere");
    shell vtx1 = minmax(std::move(vtx3d), r_, d1_);
    times.mark("minmax");
    if (vtx1.empty())
        throw conversion_error("no voxel is left to write from picture '" + picpath_ +
                               "': the shell is empty (a picture narrower than 7 pixels, a "
                               "negative thickness, or a height limit above every painted row)");
    const std::int64_t sizex = vtx1.maxx - vtx1.minx + 1;
    const std::int64_t sizey = vtx1.maxy - vtx1.miny + 1;
    const std::int64_t sizez = vtx1.maxz - vtx1.minz + 1;

    // The records go straight into the file buffer, behind room for the
    // headers in front of them, which need their count.
    voxbuffer buf(voxfilebytes(vtx1.count));
    constexpr std::size_t headbytes = 4 + 4 + chunkheaderbytes + chunkheaderbytes +
                                      sizecontentbytes + chunkheaderbytes + voxelcountbytes;
    buf.commit(headbytes);
    const auto numvoxels = static_cast<std::int64_t>(plusmin(vtx1, removehide_, buf));
    vtx1 = {};
    times.mark("plusmin");

    voxbuffer head(headbytes);
    head.append(tobary('V', 'O', 'X', ' '));
    head.append(bytes16(fieldform::u32, voxversion));
    head.append(tobary('M', 'A', 'I', 'N'));
    head.append(bytes16(fieldform::u32, 0));
    head.append(bytes16(fieldform::u32, static_cast<std::int64_t>(mainchildrenbytes(
                                            static_cast<std::uint64_t>(numvoxels)))));
    tobary2(head, sizecontentbytes, 'S', 'I', 'Z', 'E');
    head.append(bytes16(fieldform::u32, sizex));
    head.append(bytes16(fieldform::u32, sizey));
    head.append(bytes16(fieldform::u32, sizez));
    tobary2(head, voxelrecordbytes * numvoxels + voxelcountbytes, 'X', 'Y', 'Z', 'I');
    head.append(bytes16(fieldform::u32, numvoxels));
    buf.overwrite(0, head);

    tobary2(buf, palettebytes, 'R', 'G', 'B', 'A');
    // Entry i holds colour index i + 1; the last entry is always empty.
    const auto k = static_cast<std::int64_t>(colindex_.size());
    for (std::int64_t i = 0; i < paletteentries; ++i) {
        const colour entry = i < k ? getrgba(i + 1) : colour{0, 0, 0, 0};
        for (const std::uint8_t channel : entry)
            buf.append(bytes16(fieldform::byte, channel));
    }
    times.mark("encode");

    writewholefile(voxpath_, buf.data(), buf.size());
    times.mark("write");
    return voxpath_;
}

} // namespace

std::string mainfunc(const std::string& picpath, const std::string& voxpath,
                     std::int64_t heightlimit, std::int64_t d1, bool removehide) {
    return conversion(picpath, voxpath, heightlimit, d1, removehide).run();
}

} // namespace zarvelglobe
