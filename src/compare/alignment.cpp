#include "compare/alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pipeval::compare {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

// The moves of an alignment path, in the order they are preferred at equal cost.
enum Move : std::uint8_t { kMatch, kJoin2, kSplit2, kJoin3, kSplit3, kOldAlone, kNewAlone, kStart };
struct Shape {
    int oldJoints, newJoints;
};
constexpr Shape kShapes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 1}, {1, 3}, {1, 0}, {0, 1}, {0, 0}};

// A joint of one run alone costs 1, and so does every joint more than one
// on the side of a join or split: each unit of drift between the diagonals
// costs at least 1, which bounds any path outside the band. A match adds
// half its misfit in tolerances, so that of two alignments with the same
// joints unmatched the one whose lengths agree better wins.
constexpr double kAloneCost = 1;
constexpr double kMisfitWeight = 0.5;

// The band stops doubling at this many cells (one byte each).
constexpr std::size_t kCellBudget = std::size_t(1) << 26;

class Aligner {
public:
    Aligner(const std::vector<Weld>& o, const std::vector<Weld>& n, const JointTolerance& tol)
        : old_(o), new_(n), tol_(tol), N_(joints(o)), M_(joints(n)) {}

    std::size_t oldJoints() const { return N_; }
    std::size_t newJoints() const { return M_; }

    // The best path within the band of half-width w; its cost.
    double run(std::ptrdiff_t w) {
        const auto N = static_cast<std::ptrdiff_t>(N_), M = static_cast<std::ptrdiff_t>(M_);
        lo_ = std::min<std::ptrdiff_t>(0, M - N) - w;
        width_ = static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, M - N) + w - lo_ + 1);
        trace_.assign((N_ + 1) * width_, kStart);
        for (auto& row : rows_) row.assign(width_, kInfinite);
        for (std::ptrdiff_t i = 0; i <= N; ++i) {
            std::vector<double>& row = rows_[i % 4];
            std::fill(row.begin(), row.end(), kInfinite);
            const std::ptrdiff_t jFrom = std::max<std::ptrdiff_t>(0, i + lo_);
            const std::ptrdiff_t jTo = std::min<std::ptrdiff_t>(M, i + lo_ + static_cast<std::ptrdiff_t>(width_) - 1);
            for (std::ptrdiff_t j = jFrom; j <= jTo; ++j) fill(i, j);
        }
        return at(N, M);
    }

    std::size_t cellsFor(std::ptrdiff_t w) const {
        const auto N = static_cast<std::ptrdiff_t>(N_), M = static_cast<std::ptrdiff_t>(M_);
        return (N_ + 1) * static_cast<std::size_t>(std::abs(M - N) + 2 * w + 1);
    }

    // The moves of the best path, from the start of both runs.
    std::vector<Move> path() const {
        std::vector<Move> moves;
        auto i = static_cast<std::ptrdiff_t>(N_), j = static_cast<std::ptrdiff_t>(M_);
        while (i > 0 || j > 0) {
            const Move m = static_cast<Move>(trace_[index(i, j)]);
            moves.push_back(m);
            i -= kShapes[m].oldJoints;
            j -= kShapes[m].newJoints;
        }
        std::reverse(moves.begin(), moves.end());
        return moves;
    }

private:
    static std::size_t joints(const std::vector<Weld>& w) { return w.size() < 2 ? 0 : w.size() - 1; }

    std::size_t index(std::ptrdiff_t i, std::ptrdiff_t j) const {
        return static_cast<std::size_t>(i) * width_ + static_cast<std::size_t>(j - i - lo_);
    }
    // The cost at cell (i, j), infinite outside the band or the runs.
    double at(std::ptrdiff_t i, std::ptrdiff_t j) const {
        if (i < 0 || j < 0) return kInfinite;
        const std::ptrdiff_t c = j - i - lo_;
        if (c < 0 || c >= static_cast<std::ptrdiff_t>(width_)) return kInfinite;
        return rows_[i % 4][static_cast<std::size_t>(c)];
    }

    // The cost of matching old welds i0..i1 against new welds j0..j1.
    double matchCost(std::ptrdiff_t i0, std::ptrdiff_t i1, std::ptrdiff_t j0, std::ptrdiff_t j1) const {
        const double a = old_[i1].distance - old_[i0].distance;
        const double b = new_[j1].distance - new_[j0].distance;
        const double tolerance = tol_.of(a, b);
        const double misfit = std::fabs(a - b);
        if (!(misfit <= tolerance)) return kInfinite;
        const double pieces = static_cast<double>((i1 - i0) + (j1 - j0) - 1);
        return kAloneCost * (pieces - 1) + kMisfitWeight * (tolerance > 0 ? misfit / tolerance : 0);
    }

    void fill(std::ptrdiff_t i, std::ptrdiff_t j) {
        double best = kInfinite;
        Move bestMove = kStart;
        if (i == 0 && j == 0) best = 0;
        for (int m = kMatch; m <= kNewAlone; ++m) {
            const Shape s = kShapes[m];
            const std::ptrdiff_t pi = i - s.oldJoints, pj = j - s.newJoints;
            const double before = at(pi, pj);
            if (before == kInfinite) continue;
            const double step = m >= kOldAlone ? kAloneCost : matchCost(pi, i, pj, j);
            if (before + step < best) {
                best = before + step;
                bestMove = static_cast<Move>(m);
            }
        }
        rows_[i % 4][static_cast<std::size_t>(j - i - lo_)] = best;
        trace_[index(i, j)] = bestMove;
    }

    const std::vector<Weld>& old_;
    const std::vector<Weld>& new_;
    const JointTolerance& tol_;
    std::size_t N_, M_;
    std::ptrdiff_t lo_ = 0;
    std::size_t width_ = 0;
    std::vector<double> rows_[4];
    std::vector<std::uint8_t> trace_;
};

void sortAlongTheLine(std::vector<Weld>& welds) {
    std::stable_sort(welds.begin(), welds.end(),
                     [](const Weld& a, const Weld& b) { return a.distance < b.distance; });
}

// The matches and changes of a path.
void readPath(const std::vector<Move>& moves, Alignment& out) {
    std::uint32_t i = 0, j = 0;
    std::uint32_t gapOld = 0, gapNew = 0;  // where the current run of lone joints began
    bool inGap = false;
    auto closeGap = [&](bool beyond) {
        if (!inGap) return;
        using K = JointChange::Kind;
        const K kind = i == gapOld ? K::inserted : j == gapNew ? K::removed : K::replaced;
        out.changes.push_back({kind, gapOld, i, gapNew, j, beyond});
        inGap = false;
    };
    for (const Move m : moves) {
        const Shape s = kShapes[m];
        if (m == kOldAlone || m == kNewAlone) {
            if (!inGap) {
                gapOld = i;
                gapNew = j;
                inGap = true;
            }
        } else {
            closeGap(out.matches.empty());
            out.matches.push_back({i, i + s.oldJoints, j, j + s.newJoints});
            if (m != kMatch) {
                const auto kind = s.oldJoints > 1 ? JointChange::Kind::joined : JointChange::Kind::split;
                out.changes.push_back({kind, i, i + s.oldJoints, j, j + s.newJoints, false});
            }
        }
        i += s.oldJoints;
        j += s.newJoints;
    }
    closeGap(true);
}

// The weld pairs at the ends of the matches. Where a run of lone joints lies
// in one run only, the weld of the other run ends one match and starts the
// next: it stays with the upstream one.
void pairWelds(Alignment& out) {
    std::vector<std::uint32_t> oldPartner(out.oldWelds.size(), kNoIndex), newPartner(out.newWelds.size(), kNoIndex);
    auto pair = [&](std::uint32_t o, std::uint32_t n) {
        if (oldPartner[o] != kNoIndex || newPartner[n] != kNoIndex) return;
        oldPartner[o] = n;
        newPartner[n] = o;
    };
    for (const JointMatch& m : out.matches) {
        pair(m.oldFrom, m.newFrom);
        pair(m.oldTo, m.newTo);
    }
    // The pairs keep the order of both runs, so one walk lists every weld once.
    using S = WeldEntry::Status;
    std::uint32_t i = 0, j = 0;
    const auto nOld = static_cast<std::uint32_t>(out.oldWelds.size());
    const auto nNew = static_cast<std::uint32_t>(out.newWelds.size());
    while (i < nOld || j < nNew) {
        if (i < nOld && j < nNew && oldPartner[i] == j) {
            out.welds.push_back({S::matched, i++, j++});
        } else if (i < nOld && oldPartner[i] == kNoIndex) {
            out.welds.push_back({S::oldOnly, i++, kNoIndex});
        } else if (j < nNew && newPartner[j] == kNoIndex) {
            out.welds.push_back({S::newOnly, kNoIndex, j++});
        } else {
            break;  // the pairs cross: cannot happen with the pairs of one path
        }
    }
}

}  // namespace

double JointTolerance::of(double a, double b) const { return std::max(relative * std::max(a, b), floor); }

Alignment alignWelds(std::vector<Weld> oldWelds, std::vector<Weld> newWelds, const JointTolerance& tolerance) {
    Alignment out;
    sortAlongTheLine(oldWelds);
    sortAlongTheLine(newWelds);
    out.oldWelds = std::move(oldWelds);
    out.newWelds = std::move(newWelds);

    Aligner aligner(out.oldWelds, out.newWelds, tolerance);
    std::vector<Move> moves;
    if (aligner.oldJoints() > 0 && aligner.newJoints() > 0) {
        const auto gap = static_cast<double>(aligner.oldJoints() > aligner.newJoints()
                                                 ? aligner.oldJoints() - aligner.newJoints()
                                                 : aligner.newJoints() - aligner.oldJoints());
        std::ptrdiff_t w = 32;
        for (;;) {
            const double cost = aligner.run(w);
            // A path that leaves the band drifts at least 2(w + 1) diagonals
            // more than it must, at a cost of at least 1 each.
            if (cost < gap + 2 * static_cast<double>(w) + 2) break;
            if (aligner.cellsFor(2 * w) > kCellBudget) {
                out.bandLimited = true;
                break;
            }
            w *= 2;
        }
        out.band = static_cast<std::size_t>(w);
        moves = aligner.path();
    } else {
        // Fewer than two welds in a run: no joint to match, every joint alone.
        moves.assign(aligner.oldJoints(), kOldAlone);
        moves.insert(moves.end(), aligner.newJoints(), kNewAlone);
    }
    readPath(moves, out);
    pairWelds(out);
    return out;
}

}  // namespace pipeval::compare
