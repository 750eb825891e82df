// The tree has sixteen children a node: level l splits on bit 7 - l of r, g,
// b and a at once, so a node at depth d is named by the top d bits of each
// channel, interleaved (a Morton code). Ordering nodes by that code is the
// tree's depth-first order, so the tree is built from a sorted list of leaves.
// Above the tree the pixels are split by alpha class, so no merge ever mixes a
// drawn and an undrawn colour.
//
// One pass gathers the pixels into the cells of one tree level, each with its
// pixel count and channel sums, and writes over each pixel its cell number and
// which child of the cell it falls in. The tree's leaves are those cells, or
// their ancestors when there are too many. Clusters hanging from one node
// merge in pairs, the pair whose merge adds least squared error first; a node
// whose children have all become one cluster turns into a cluster of its
// parent. Each palette colour is the mean of its cluster's pixels. A last pass
// gives each pixel the palette colour of its class nearest to the centre of
// its cell's child: one assignment with no iteration.
#include "converter/octree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <queue>
#include <stdexcept>
#include <vector>

namespace zarvelglobe {
namespace {

constexpr int channels = 4;
constexpr int alphachannel = 3;
constexpr int channelbits = 8;
constexpr int levelbits = 4; // one bit of each channel
constexpr int keybits = channelbits * levelbits;
constexpr int maxpalette = 255;

// A pixel with alpha at or below this is not drawn; quantising keeps it so.
constexpr std::uint8_t invisiblealpha = 32;
constexpr int alphaclasses = 3; // alpha 0, alpha 1 to 32, alpha above 32

// Photographs have a few thousand cells at this depth: their sums fit the
// processor's cache. Fewer cells than deepenbelow: gather one level deeper,
// so that pictures of a few close colours keep them apart. Noise has far
// more cells than leaves; it is gathered higher up, down to shallowestdepth.
constexpr int startdepth = 5;
constexpr int shallowestdepth = 3;
constexpr std::size_t deepenbelow = 512;
// Every sampledistance-th pixel tells whether a depth has enough cells: it
// does when they show this many.
constexpr std::size_t sampledistance = 16;
constexpr std::size_t enoughinsample = deepenbelow / 4;
// More leaves than this: the tree is cut higher up.
constexpr std::size_t leafbudget = 8192;
// Channel sums are kept in 32 bits for speed and added up in 64 bits after
// this many pixels, before 255 times the count can overflow.
constexpr std::size_t sumblock = std::size_t{1} << 24;

constexpr std::uint32_t nocell = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint8_t nocolour = std::numeric_limits<std::uint8_t>::max();

int rawalphaclass(std::uint8_t a) {
    return (a != 0) + (a > invisiblealpha);
}

using colour = std::array<int, channels>;

std::uint32_t colourword(const colour& c) {
    std::array<std::uint8_t, channels> bytes;
    for (int ch = 0; ch < channels; ++ch)
        bytes[ch] = static_cast<std::uint8_t>(c[ch]);
    std::uint32_t w;
    std::memcpy(&w, bytes.data(), sizeof w);
    return w;
}

// Counts distinct colours, stopping once there are more than limit.
std::size_t distinctupto(const std::uint8_t* rgba, std::size_t pixelcount, std::size_t limit) {
    const std::size_t capacity = std::bit_ceil(4 * (limit + 1));
    const std::size_t mask = capacity - 1;
    std::vector<std::uint32_t> slots(capacity);
    std::vector<std::uint8_t> used(capacity);
    std::size_t found = 0;
    std::uint32_t previous = 0;
    for (std::size_t i = 0; i < pixelcount; ++i) {
        std::uint32_t w;
        std::memcpy(&w, rgba + i * channels, sizeof w);
        if (i > 0 && w == previous) continue;
        previous = w;
        std::size_t s = (w * 0x9E3779B1u) >> 16 & mask;
        while (used[s] && slots[s] != w)
            s = (s + 1) & mask;
        if (used[s]) continue;
        used[s] = 1;
        slots[s] = w;
        if (++found > limit) break;
    }
    return found;
}

// Bit i of v moved to bit levelbits * i.
constexpr std::array<std::uint32_t, 256> spreadtable = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t v = 0; v < 256; ++v)
        for (int i = 0; i < channelbits; ++i)
            t[v] |= ((v >> i) & 1u) << (levelbits * i);
    return t;
}();

// The Morton code of the node of the given depth holding c; the child index
// at level 0 is its top nibble, with r as the highest bit.
std::uint32_t nodename(const colour& c, int depth) {
    const std::uint32_t full = spreadtable[c[0]] << 3 | spreadtable[c[1]] << 2 |
                               spreadtable[c[2]] << 1 | spreadtable[c[3]];
    return full >> (keybits - levelbits * depth);
}

// The first tree level at which two node names of the given depth differ.
int firstdifference(std::uint32_t a, std::uint32_t b, int depth) {
    return (std::countl_zero(a ^ b) - (keybits - levelbits * depth)) / levelbits;
}

// A cell below the deepest level has one child more: the pixel's written
// number is its cell's number times 16 plus the child index.
constexpr int childbits(int depth) {
    return depth < channelbits ? levelbits : 0;
}

// The pixel's four bytes as one word, r in the lowest byte.
std::uint32_t pixelword(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// The depth lowest bits of each byte of a word.
constexpr std::uint32_t bytemask(int depth) {
    return ((1u << depth) - 1) * 0x01010101u;
}

// Where a cell key holds the alpha class: the top bits of the bytes for r
// and g, which are free above the deepest level.
constexpr int classbit0 = 7;
constexpr int classbit1 = 15;

// The key of a pixel's cell: in each byte the top depth bits of its channel,
// and the alpha class, which the full colour already fixes.
template <int depth> std::uint32_t cellkey(std::uint32_t w) {
    std::uint32_t k = w >> (channelbits - depth) & bytemask(depth);
    if constexpr (depth < channelbits) {
        const auto a = static_cast<std::uint8_t>(w >> (channelbits * alphachannel));
        k |= std::uint32_t{a != 0} << classbit0 | std::uint32_t{a > invisiblealpha} << classbit1;
    }
    return k;
}

// The child of the pixel's cell: its next bit of r, g, b and a, gathered by
// one multiplication into the nibble r g b a.
template <int depth> std::uint32_t childindex(std::uint32_t w) {
    if constexpr (depth == channelbits) {
        return 0;
    } else {
        const std::uint32_t bits = w >> (channelbits - 1 - depth) & 0x01010101u;
        return (bits * 0x08040201u) >> 24 & 0xFu;
    }
}

struct cellsums {
    std::uint64_t count;
    std::array<std::uint64_t, channels> sum;
};

// The cells of one depth, numbered in order of first appearance. Each slot
// of the open-addressing table holds its cell's running sums, so a pixel
// touches one place in memory.
class cellset {
  public:
    cellset(int depth, std::size_t expected) : depth_(depth) {
        rehash(std::max(initialbits, static_cast<int>(std::bit_width(2 * expected))));
    }

    int depth() const { return depth_; }
    std::size_t size() const { return keys_.size(); }
    const cellsums& sums(std::size_t cell) const { return totals_[cell]; }

    // Adds every stride-th pixel; with writeids, the pixel's cell and child
    // number replaces its four bytes.
    void add(std::uint8_t* rgba, std::size_t pixelcount, std::size_t stride, bool writeids) {
        if (writeids) return adddepth<true>(rgba, pixelcount, stride);
        adddepth<false>(rgba, pixelcount, stride);
    }

    // The cell's lowest channel values.
    colour corner(std::size_t cell) const {
        const std::uint32_t low = (keys_[cell] & bytemask(depth_)) << (channelbits - depth_);
        return {static_cast<int>(low & 0xFF), static_cast<int>(low >> 8 & 0xFF),
                static_cast<int>(low >> 16 & 0xFF), static_cast<int>(low >> 24)};
    }
    int alphaclass(std::size_t cell) const {
        const std::uint32_t k = keys_[cell];
        if (depth_ == channelbits)
            return rawalphaclass(static_cast<std::uint8_t>(k >> (channelbits * alphachannel)));
        return static_cast<int>((k >> classbit0 & 1u) + (k >> classbit1 & 1u));
    }

  private:
    static constexpr int initialbits = 12;
    // Half a cache line, so no slot straddles two.
    struct alignas(32) slot {
        std::uint32_t key;
        std::uint32_t cell; // nocell while empty
        std::uint32_t count;
        std::array<std::uint32_t, channels> sum;
    };

    int depth_;
    int tablebits_ = 0;
    std::size_t tablemask_ = 0;
    std::vector<slot> table_;
    std::vector<std::uint32_t> keys_;
    std::vector<cellsums> totals_;

    std::size_t slotof(std::uint32_t k) const {
        std::size_t s = (k * 0x9E3779B1u) >> (32 - tablebits_);
        while (table_[s].cell != nocell && table_[s].key != k)
            s = (s + 1) & tablemask_;
        return s;
    }

    void rehash(int bits) {
        std::vector<slot> old(std::size_t{1} << bits, slot{0, nocell, 0, {}});
        old.swap(table_);
        tablebits_ = bits;
        tablemask_ = table_.size() - 1;
        for (const slot& o : old)
            if (o.cell != nocell) table_[slotof(o.key)] = o;
    }

    slot& addcell(std::uint32_t k) {
        if (2 * (keys_.size() + 1) > table_.size()) rehash(tablebits_ + 1);
        slot& s = table_[slotof(k)];
        s = {k, static_cast<std::uint32_t>(keys_.size()), 0, {}};
        keys_.push_back(k);
        totals_.push_back({});
        return s;
    }

    template <bool writeids>
    void adddepth(std::uint8_t* rgba, std::size_t pixelcount, std::size_t stride) {
        switch (depth_) {
        case 3:
            return addat<3, writeids>(rgba, pixelcount, stride);
        case 4:
            return addat<4, writeids>(rgba, pixelcount, stride);
        case 5:
            return addat<5, writeids>(rgba, pixelcount, stride);
        case 6:
            return addat<6, writeids>(rgba, pixelcount, stride);
        case 7:
            return addat<7, writeids>(rgba, pixelcount, stride);
        default:
            return addat<8, writeids>(rgba, pixelcount, stride);
        }
    }

    template <int d, bool writeids>
    void addat(std::uint8_t* rgba, std::size_t pixelcount, std::size_t stride) {
        for (std::size_t block = 0; block < pixelcount; block += sumblock) {
            const std::size_t end = std::min(pixelcount, block + sumblock);
            // Locals, since the byte writes below might alias the members.
            slot* table = table_.data();
            std::size_t mask = tablemask_;
            int shift = 32 - tablebits_;
            for (std::size_t i = block; i < end; i += stride) {
                std::uint8_t* p = rgba + i * channels;
                const std::uint32_t w = pixelword(p);
                const std::uint32_t k = cellkey<d>(w);
                std::size_t at = (k * 0x9E3779B1u) >> shift;
                while (table[at].cell != nocell && table[at].key != k)
                    at = (at + 1) & mask;
                slot* s = table + at;
                if (s->cell == nocell) {
                    s = &addcell(k);
                    table = table_.data();
                    mask = tablemask_;
                    shift = 32 - tablebits_;
                }
                ++s->count;
                for (int ch = 0; ch < channels; ++ch)
                    s->sum[ch] += p[ch];
                if constexpr (writeids) {
                    const std::uint32_t id = s->cell << childbits(d) | childindex<d>(w);
                    std::memcpy(p, &id, sizeof id);
                }
            }
            for (slot& s : table_) {
                if (s.cell == nocell) continue;
                cellsums& t = totals_[s.cell];
                t.count += s.count;
                for (int ch = 0; ch < channels; ++ch)
                    t.sum[ch] += s.sum[ch];
                s.count = 0;
                s.sum = {};
            }
        }
    }
};

// Gathers at the start depth, or deeper while there are too few cells, or
// higher up while the sample alone has more cells than the tree may have
// leaves (a picture of noise); the pass that is kept writes the cell numbers
// over the pixels. A deeper depth is only tried after fewer than deepenbelow
// cells, so at most 16 times as many cells as that ever need a number, which
// leaves room for the child.
cellset gatherpixels(std::uint8_t* rgba, std::size_t pixelcount) {
    for (int depth = startdepth;;) {
        cellset sample(depth, 0);
        sample.add(rgba, pixelcount, sampledistance, false);
        if (sample.size() > leafbudget && depth > shallowestdepth) {
            --depth;
            continue;
        }
        const bool enough = sample.size() >= enoughinsample || depth == channelbits;
        // Most cells of a photograph show up in the sample.
        cellset cells(depth, 2 * sample.size());
        cells.add(rgba, pixelcount, 1, enough);
        if (enough) return cells;
        if (cells.size() >= deepenbelow) {
            cellset numbered(depth, cells.size());
            numbered.add(rgba, pixelcount, 1, true);
            return numbered;
        }
        ++depth;
    }
}

// Sums and counts stay below 2^53, so the double quotient rounds down to the
// same integer as the exact one.
colour roundedmean(const cellsums& s) {
    colour c;
    const double count = static_cast<double>(s.count);
    const double half = static_cast<double>(s.count / 2);
    for (int ch = 0; ch < channels; ++ch)
        c[ch] = static_cast<int>((static_cast<double>(s.sum[ch]) + half) / count);
    return c;
}

// Colours and boxes for the nearest-colour search are held doubled, so that
// the centre of a cell of even width is a whole number.
struct box {
    colour low{2 * 255, 2 * 255, 2 * 255, 2 * 255};
    colour high{0, 0, 0, 0};

    void add(const box& b) {
        for (int ch = 0; ch < channels; ++ch) {
            low[ch] = std::min(low[ch], b.low[ch]);
            high[ch] = std::max(high[ch], b.high[ch]);
        }
    }
};

struct leaf {
    int alphaclass = 0;
    std::uint32_t name = 0;
    cellsums sums{};
    box bounds; // doubled, of its cells
};

// The tree's leaves in depth-first order and the leaf of every cell.
struct treeleaves {
    int depth = 0;
    std::vector<leaf> leaves;
    std::vector<std::uint32_t> leafofcell;
};

treeleaves cutleaves(const cellset& cells, const std::array<int, alphaclasses>& classmap) {
    treeleaves t;
    const int depth = cells.depth();
    const int width = 1 << (channelbits - depth);
    // Class in the top bits, then the name, then the class before merging, so
    // that cells of merged classes never share a rank.
    constexpr int nameshift = 8;
    constexpr int classshift = keybits + nameshift;
    std::vector<std::uint64_t> order(cells.size());
    std::vector<std::uint32_t> names(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
        names[c] = nodename(cells.corner(c), depth);
        const int raw = cells.alphaclass(c);
        order[c] = static_cast<std::uint64_t>(classmap[raw]) << classshift |
                   static_cast<std::uint64_t>(names[c]) << nameshift |
                   static_cast<std::uint64_t>(raw);
    }
    std::vector<std::uint32_t> sorted(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c)
        sorted[c] = static_cast<std::uint32_t>(c);
    std::sort(sorted.begin(), sorted.end(),
              [&](std::uint32_t a, std::uint32_t b) { return order[a] < order[b]; });
    const auto classof = [&](std::size_t k) {
        return static_cast<int>(order[sorted[k]] >> classshift);
    };

    // newat[f]: how many cells start a new subtree at level f.
    std::array<std::size_t, channelbits> newat{};
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        if (k == 0 || classof(k) != classof(k - 1))
            ++newat[0];
        else if (names[sorted[k]] != names[sorted[k - 1]])
            ++newat[firstdifference(names[sorted[k - 1]], names[sorted[k]], depth)];
    }
    t.depth = 1;
    std::size_t count = newat[0];
    for (int d = 2; d <= depth; ++d) {
        count += newat[d - 1];
        if (count > leafbudget) break;
        t.depth = d;
    }

    const int shift = levelbits * (depth - t.depth);
    t.leafofcell.resize(cells.size());
    for (std::size_t k = 0; k < sorted.size(); ++k) {
        const std::uint32_t c = sorted[k];
        const std::uint32_t name = names[c] >> shift;
        if (t.leaves.empty() || t.leaves.back().alphaclass != classof(k) ||
            t.leaves.back().name != name) {
            leaf fresh;
            fresh.alphaclass = classof(k);
            fresh.name = name;
            t.leaves.push_back(fresh);
        }
        leaf& l = t.leaves.back();
        t.leafofcell[c] = static_cast<std::uint32_t>(t.leaves.size() - 1);
        l.sums.count += cells.sums(c).count;
        for (int ch = 0; ch < channels; ++ch)
            l.sums.sum[ch] += cells.sums(c).sum[ch];
        box b;
        const colour low = cells.corner(c);
        for (int ch = 0; ch < channels; ++ch) {
            b.low[ch] = 2 * low[ch];
            b.high[ch] = 2 * (low[ch] + width - 1);
        }
        l.bounds.add(b);
    }
    return t;
}

struct cluster {
    std::uint64_t count;
    std::array<std::uint64_t, channels> sum;
    std::array<double, channels> mean;
    double inverse; // 1 / count

    void setmean() {
        inverse = 1.0 / static_cast<double>(count);
        for (int ch = 0; ch < channels; ++ch)
            mean[ch] = static_cast<double>(sum[ch]) * inverse;
    }
};

// Merging a and b adds d2 / spread to the total squared error, where d2 is
// the squared distance of their means and spread the sum of their inverse
// counts; comparing costs by cross products spares the division.
struct mergecost {
    double d2;
    double spread;

    mergecost() : d2(0), spread(1) {}
    mergecost(const cluster& a, const cluster& b) : d2(0), spread(a.inverse + b.inverse) {
        for (int ch = 0; ch < channels; ++ch) {
            const double d = a.mean[ch] - b.mean[ch];
            d2 += d * d;
        }
    }
    bool operator<(const mergecost& other) const { return d2 * other.spread < other.d2 * spread; }
    double value() const { return d2 / spread; }
};

// A slot holds a cluster id (>= 0) or a child node not yet reduced to one
// cluster (-1 - node id).
struct treenode {
    int parent;
    int firstslot;
    int slotcount;
    int childnodes; // slots holding nodes
    std::uint32_t version;
};

struct candidate {
    double cost;
    int node;
    std::uint32_t version;
    int a;
    int b;
};

struct cheaperlast {
    bool operator()(const candidate& x, const candidate& y) const {
        if (x.cost != y.cost) return x.cost > y.cost;
        return x.node > y.node;
    }
};

// Clusters start as the leaves (cluster id = leaf index) and merge in the tree.
class reducer {
  public:
    explicit reducer(const treeleaves& t) {
        clusters.reserve(t.leaves.size());
        owner.resize(t.leaves.size());
        for (std::size_t i = 0; i < t.leaves.size(); ++i) {
            cluster c{t.leaves[i].sums.count, t.leaves[i].sums.sum, {}, 0};
            c.setmean();
            clusters.push_back(c);
            owner[i] = static_cast<int>(i);
        }
        buildtree(t);
    }

    // Merges until at most maxcolours clusters are left; returns the cluster
    // of every leaf.
    std::vector<int> reduce(int maxcolours) {
        std::size_t left = clusters.size();
        for (int n = static_cast<int>(nodes.size()) - 1; n >= 0; --n)
            pushbest(collapse(n));
        while (left > static_cast<std::size_t>(maxcolours) && !queue.empty()) {
            const candidate best = queue.top();
            queue.pop();
            if (best.version != nodes[best.node].version) continue;
            merge(best.node, best.a, best.b);
            --left;
        }
        std::vector<int> result(clusters.size());
        for (std::size_t i = 0; i < result.size(); ++i)
            result[i] = find(static_cast<int>(i));
        return result;
    }

    const cluster& at(int id) const { return clusters[id]; }

  private:
    std::vector<cluster> clusters;
    std::vector<int> owner; // union-find over clusters
    std::vector<treenode> nodes;
    std::vector<int> slots;
    std::priority_queue<candidate, std::vector<candidate>, cheaperlast> queue;

    int find(int c) {
        while (owner[c] != c) {
            owner[c] = owner[owner[c]];
            c = owner[c];
        }
        return c;
    }

    // Nodes are made in depth-first order, so a parent comes before its children.
    void buildtree(const treeleaves& t) {
        const std::vector<leaf>& leaves = t.leaves;
        std::vector<int> leafparent(leaves.size());
        std::vector<int> childcount;
        std::array<int, channelbits> path{};
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            int start = 1;
            if (i == 0 || leaves[i].alphaclass != leaves[i - 1].alphaclass)
                path[0] = addnode(-1, childcount);
            else
                start = firstdifference(leaves[i - 1].name, leaves[i].name, t.depth) + 1;
            for (int l = start; l < t.depth; ++l)
                path[l] = addnode(path[l - 1], childcount);
            leafparent[i] = path[t.depth - 1];
            ++childcount[leafparent[i]];
        }
        int at = 0;
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            nodes[n].firstslot = at;
            at += childcount[n];
        }
        slots.resize(at);
        for (std::size_t n = 0; n < nodes.size(); ++n) {
            const int p = nodes[n].parent;
            if (p < 0) continue;
            slots[nodes[p].firstslot + nodes[p].slotcount++] = -1 - static_cast<int>(n);
            ++nodes[p].childnodes;
        }
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            treenode& p = nodes[leafparent[i]];
            slots[p.firstslot + p.slotcount++] = static_cast<int>(i);
        }
    }

    int addnode(int parent, std::vector<int>& childcount) {
        nodes.push_back({parent, 0, 0, 0, 0});
        childcount.push_back(0);
        if (parent >= 0) ++childcount[parent];
        return static_cast<int>(nodes.size()) - 1;
    }

    int* slotbegin(int n) { return slots.data() + nodes[n].firstslot; }
    int* slotend(int n) { return slotbegin(n) + nodes[n].slotcount; }

    // Turns a node holding one cluster and no child nodes into a cluster of
    // its parent, and so on upwards; returns the node where this stops. The
    // roots of the alpha classes never merge.
    int collapse(int n) {
        while (nodes[n].parent >= 0 && nodes[n].childnodes == 0 && nodes[n].slotcount == 1) {
            const int c = *slotbegin(n);
            const int p = nodes[n].parent;
            *std::find(slotbegin(p), slotend(p), -1 - n) = c;
            --nodes[p].childnodes;
            ++nodes[p].version;
            nodes[n].slotcount = 0;
            n = p;
        }
        return n;
    }

    void pushbest(int n) {
        int a = -1;
        int b = -1;
        mergecost best{};
        for (const int* i = slotbegin(n); i != slotend(n); ++i) {
            if (*i < 0) continue;
            for (const int* j = i + 1; j != slotend(n); ++j) {
                if (*j < 0) continue;
                const mergecost cost(clusters[*i], clusters[*j]);
                if (a < 0 || cost < best) {
                    best = cost;
                    a = *i;
                    b = *j;
                }
            }
        }
        if (a >= 0) queue.push({best.value(), n, nodes[n].version, a, b});
    }

    void merge(int n, int a, int b) {
        cluster& into = clusters[a];
        const cluster& from = clusters[b];
        into.count += from.count;
        for (int ch = 0; ch < channels; ++ch)
            into.sum[ch] += from.sum[ch];
        into.setmean();
        owner[b] = a;
        int* slot = std::find(slotbegin(n), slotend(n), b);
        *slot = *(slotend(n) - 1);
        --nodes[n].slotcount;
        ++nodes[n].version;
        pushbest(collapse(n));
    }
};

// Palette entries for the nearest-colour search, doubled, one array a
// channel so that the loops over them run on vector registers. Every value
// and every sum of four squares is a whole number below 2^24: exact in float.
struct colourlist {
    std::array<std::vector<float>, channels> value;
    std::vector<int> entry; // in the palette
    std::size_t count = 0;  // entries in use; the vectors may be longer

    std::size_t size() const { return count; }
    void clear() { count = 0; }
    void push(const colour& doubled, int e) {
        makeroom(1);
        for (int ch = 0; ch < channels; ++ch)
            value[ch][count] = static_cast<float>(doubled[ch]);
        entry[count++] = e;
    }
    void makeroom(std::size_t extra) {
        if (count + extra <= entry.size()) return;
        const std::size_t grown = std::max(2 * entry.size(), count + extra);
        for (auto& v : value)
            v.resize(grown);
        entry.resize(grown);
    }
    // The searches below read whole groups of lanes; the places after the
    // last entry hold entries too far away to be chosen.
    void pad();
};

constexpr std::size_t lanes = 4;
constexpr float faraway = 1.0e6f;

constexpr std::size_t padded(std::size_t n) {
    return (n + lanes - 1) / lanes * lanes;
}

void colourlist::pad() {
    makeroom(lanes);
    for (std::size_t k = count; k < count + lanes; ++k) {
        for (auto& v : value)
            v[k] = faraway;
        entry[k] = 0;
    }
}

// The larger of two whole numbers, without a branch.
float larger(float a, float b) {
    return 0.5f * (a + b + std::fabs(a - b));
}

// Appends to out the entries of from[begin, begin + n) that may be nearest to
// some point of b: those no farther from the box than the farthest point of
// the box from any entry. The loops run over fixed groups of lanes so that
// they run on vector registers.
void candidatesfor(const box& b, const colourlist& from, std::size_t begin, std::size_t n,
                   colourlist& out) {
    const std::size_t n4 = padded(n);
    std::array<float, padded(maxpalette)> near;
    std::array<float, padded(maxpalette)> far;
    std::array<float, channels> low;
    std::array<float, channels> high;
    for (int ch = 0; ch < channels; ++ch) {
        low[ch] = static_cast<float>(b.low[ch]);
        high[ch] = static_cast<float>(b.high[ch]);
    }
    for (std::size_t k = 0; k < n4; k += lanes) {
        std::array<float, lanes> nearlanes{};
        std::array<float, lanes> farlanes{};
        for (int ch = 0; ch < channels; ++ch) {
            const float* v = from.value[ch].data() + begin + k;
            for (std::size_t j = 0; j < lanes; ++j) {
                const float below = low[ch] - v[j];
                const float above = v[j] - high[ch];
                const float outside = larger(larger(below, above), 0.0f);
                const float farthest = larger(-below, -above);
                nearlanes[j] += outside * outside;
                farlanes[j] += farthest * farthest;
            }
        }
        for (std::size_t j = 0; j < lanes; ++j) {
            near[k + j] = nearlanes[j];
            far[k + j] = farlanes[j];
        }
    }
    float bound = std::numeric_limits<float>::infinity();
    for (std::size_t k = 0; k < n4; ++k)
        bound = std::min(bound, far[k]);
    // Copies every entry and keeps those that qualify: no branch to mispredict.
    out.makeroom(n4 + lanes);
    std::size_t kept = out.count;
    for (std::size_t k = 0; k < n; ++k) {
        for (int ch = 0; ch < channels; ++ch)
            out.value[ch][kept] = from.value[ch][begin + k];
        out.entry[kept] = from.entry[begin + k];
        kept += near[k] <= bound ? 1 : 0;
    }
    out.count = kept;
    out.pad();
}

// The entry of list[begin, begin + n) nearest to c, the first of equals.
int nearestof(const std::array<float, channels>& c, const colourlist& list, std::size_t begin,
              std::size_t n) {
    const std::size_t n4 = padded(n);
    std::array<float, padded(maxpalette)> d2;
    for (std::size_t k = 0; k < n4; k += lanes) {
        std::array<float, lanes> sum{};
        for (int ch = 0; ch < channels; ++ch) {
            const float* v = list.value[ch].data() + begin + k;
            for (std::size_t j = 0; j < lanes; ++j)
                sum[j] += (v[j] - c[ch]) * (v[j] - c[ch]);
        }
        for (std::size_t j = 0; j < lanes; ++j)
            d2[k + j] = sum[j];
    }
    // Selects rather than branches: which entry wins is hard to predict.
    std::size_t best = 0;
    float bestd2 = d2[0];
    for (std::size_t k = 1; k < n; ++k) {
        const bool nearer = d2[k] < bestd2;
        best = nearer ? k : best;
        bestd2 = nearer ? d2[k] : bestd2;
    }
    return list.entry[begin + best];
}

// For each leaf the palette entries that may be nearest to a point of its
// box: those of leaf i are list[first[i]] to list[first[i] + size[i] - 1], in
// palette order. Each node's entries are picked from its parent's, so the
// long lists are only searched for the few nodes near the root.
class leafcandidates {
  public:
    colourlist list;
    std::vector<std::size_t> first;
    std::vector<std::size_t> size;

    leafcandidates(const treeleaves& t, const std::array<colourlist, alphaclasses>& classpalette)
        : t_(t), levels_(static_cast<std::size_t>(t.depth)) {
        first.reserve(t.leaves.size());
        size.reserve(t.leaves.size());
        std::size_t begin = 0;
        while (begin < t.leaves.size()) {
            std::size_t end = begin + 1;
            while (end < t.leaves.size() && t.leaves[end].alphaclass == t.leaves[begin].alphaclass)
                ++end;
            narrow(begin, end, 0, classpalette[t.leaves[begin].alphaclass]);
            begin = end;
        }
    }

  private:
    const treeleaves& t_;
    std::vector<colourlist> levels_; // the entries of the node being visited at each level

    // Leaves begin to end share their node at the given level. A node with
    // one child has the same box as the child, so it passes its list on.
    void narrow(std::size_t begin, std::size_t end, int level, const colourlist& from) {
        if (end - begin == 1) {
            first.push_back(list.count);
            candidatesfor(t_.leaves[begin].bounds, from, 0, from.count, list);
            size.push_back(list.count - first.back());
            list.count = padded(list.count);
            return;
        }
        const int shift = levelbits * (t_.depth - level - 1);
        const auto childend = [&](std::size_t child) {
            std::size_t i = child + 1;
            while (i < end && t_.leaves[i].name >> shift == t_.leaves[child].name >> shift)
                ++i;
            return i;
        };
        if (childend(begin) == end) return narrow(begin, end, level + 1, from);
        box bounds = t_.leaves[begin].bounds;
        for (std::size_t i = begin + 1; i < end; ++i)
            bounds.add(t_.leaves[i].bounds);
        colourlist& mine = levels_[static_cast<std::size_t>(level)];
        mine.clear();
        candidatesfor(bounds, from, 0, from.count, mine);
        for (std::size_t child = begin; child < end;) {
            const std::size_t next = childend(child);
            narrow(child, next, level + 1, mine);
            child = next;
        }
    }
};

} // namespace

// Between the gathering and the last pass the pixels hold cell numbers; an
// exception in between (only std::bad_alloc) leaves them so.
int octreequantise(std::uint8_t* rgba, std::size_t pixelcount, int maxcolours) {
    if (maxcolours < 1 || maxcolours > maxpalette)
        throw std::invalid_argument("the number of colours must be 1 to 255");
    if (pixelcount > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many pixels to quantise");
    const std::size_t limit = static_cast<std::size_t>(maxcolours);
    const std::size_t distinct = distinctupto(rgba, pixelcount, limit);
    if (distinct <= limit) return static_cast<int>(distinct);

    const cellset cells = gatherpixels(rgba, pixelcount);

    // With fewer colours than alpha classes, the undrawn classes share one
    // first, then all pixels share one.
    std::array<bool, alphaclasses> present{};
    for (std::size_t c = 0; c < cells.size(); ++c)
        present[cells.alphaclass(c)] = true;
    std::array<int, alphaclasses> classmap{0, 1, 2};
    if (std::count(present.begin(), present.end(), true) > maxcolours)
        classmap = maxcolours == 1 ? std::array{0, 0, 0} : std::array{1, 1, 2};

    const treeleaves t = cutleaves(cells, classmap);
    reducer tree(t);
    const std::vector<int> leafcluster = tree.reduce(maxcolours);

    // Palette in order of cluster id; each colour the rounded mean.
    std::vector<int> paletteof(t.leaves.size(), -1);
    std::vector<colour> palette;
    std::array<colourlist, alphaclasses> classpalette;
    for (std::size_t i = 0; i < t.leaves.size(); ++i) {
        const int c = leafcluster[i];
        if (paletteof[c] >= 0) continue;
        const cluster& k = tree.at(c);
        paletteof[c] = static_cast<int>(palette.size());
        palette.push_back(roundedmean({k.count, k.sum}));
        colour twice;
        for (int ch = 0; ch < channels; ++ch)
            twice[ch] = 2 * palette.back()[ch];
        classpalette[t.leaves[i].alphaclass].push(twice, paletteof[c]);
    }
    for (colourlist& own : classpalette)
        own.pad();
    std::vector<std::uint32_t> palettewords(palette.size());
    for (std::size_t k = 0; k < palette.size(); ++k)
        palettewords[k] = colourword(palette[k]);

    // Each child of a cell gets the candidate nearest to its centre, when a
    // pixel first asks for it.
    const leafcandidates candidates(t, classpalette);
    const int depth = cells.depth();
    const int childshift = childbits(depth);
    const int childwidth = 1 << std::max(0, channelbits - 1 - depth);
    std::vector<std::uint8_t> childcolour(cells.size() << childshift, nocolour);
    std::vector<bool> used(palette.size());
    const auto nearest = [&](std::uint32_t id) {
        const std::uint32_t cell = id >> childshift;
        const std::uint32_t child = id & ((1u << childshift) - 1);
        const colour low = cells.corner(cell);
        std::array<float, channels> centre;
        for (int ch = 0; ch < channels; ++ch) {
            const int half = static_cast<int>(child >> (channels - 1 - ch) & 1u) * childwidth;
            centre[ch] = static_cast<float>(2 * (low[ch] + half) + childwidth - 1);
        }
        const std::uint32_t l = t.leafofcell[cell];
        const int k = nearestof(centre, candidates.list, candidates.first[l], candidates.size[l]);
        used[k] = true;
        return static_cast<std::uint8_t>(k);
    };
    for (std::size_t i = 0; i < pixelcount; ++i) {
        std::uint8_t* p = rgba + i * channels;
        std::uint32_t id;
        std::memcpy(&id, p, sizeof id);
        std::uint8_t& k = childcolour[id];
        if (k == nocolour) k = nearest(id);
        std::memcpy(p, &palettewords[k], sizeof id);
    }

    std::vector<std::uint32_t> usedwords;
    for (std::size_t k = 0; k < palette.size(); ++k)
        if (used[k]) usedwords.push_back(palettewords[k]);
    std::sort(usedwords.begin(), usedwords.end());
    return static_cast<int>(std::unique(usedwords.begin(), usedwords.end()) - usedwords.begin());
}

} // namespace zarvelglobe
