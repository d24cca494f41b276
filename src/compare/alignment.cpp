#include "compare/alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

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
// twice its misfit in tolerances (a match at the tolerance costs what its two
// joints cost alone), so that lengths that agree closely outweigh many that
// agree only loosely, as joints of random lengths often do.
constexpr double kAloneCost = 1;
constexpr double kMisfitWeight = 2;

// The band stops doubling at this many cells (one byte each); the first
// alignment, which finds the scale and the anchors, at fewer.
constexpr std::size_t kCellBudget = std::size_t(1) << 26;
constexpr std::size_t kFirstCellBudget = std::size_t(1) << 24;

class Aligner {
public:
    // The welds' distances of the stretch of each run to align.
    Aligner(std::span<const double> o, std::span<const double> n, const JointTolerance& tol)
        : old_(o.begin(), o.end()), new_(n.begin(), n.end()), tol_(tol), N_(joints(o.size())), M_(joints(n.size())) {}

    // The old run's lengths are compared multiplied by `scale`, and a misfit
    // counts only beyond slack + relativeSlack times the longer length.
    void setScale(double scale, double slack, double relativeSlack) {
        scale_ = scale;
        slack_ = slack;
        relativeSlack_ = relativeSlack;
    }

    std::size_t oldJoints() const { return N_; }
    std::size_t newJoints() const { return M_; }

    // The best path within the band of half-width w; its cost.
    double run(std::ptrdiff_t w) {
        const auto N = static_cast<std::ptrdiff_t>(N_), M = static_cast<std::ptrdiff_t>(M_);
        lo_ = std::min<std::ptrdiff_t>(0, M - N) - w;
        width_ = std::max<std::ptrdiff_t>(0, M - N) + w - lo_ + 1;
        trace_.assign((N_ + 1) * static_cast<std::size_t>(width_), kStart);
        // Each row has kPad infinite cells on either side, so that no move looks outside it.
        for (auto& row : rows_) row.assign(static_cast<std::size_t>(width_ + 2 * kPad), kInfinite);
        for (std::ptrdiff_t i = 0; i <= N; ++i) fillRow(i);
        return rows_[N % 4][static_cast<std::size_t>(M - N - lo_ + kPad)];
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
            const Move m = static_cast<Move>(trace_[static_cast<std::size_t>(i * width_ + (j - i - lo_))]);
            moves.push_back(m);
            i -= kShapes[m].oldJoints;
            j -= kShapes[m].newJoints;
        }
        std::reverse(moves.begin(), moves.end());
        return moves;
    }

private:
    static constexpr std::ptrdiff_t kPad = 2;

    static std::size_t joints(std::size_t welds) { return welds < 2 ? 0 : welds - 1; }

    // The cost of matching an old length a against a new length b, with
    // `extra` joints more than one on one side; infinite when they do not
    // agree. The misfit is weighed in tolerances of the old length (per
    // tolerance: kMisfitWeight over it, known for the row).
    struct OldLength {
        double length = 0, slack = 0, perTolerance = 0;
    };
    OldLength oldLength(double a) const {
        const double tolerance = tol_.of(a, a);
        return {a, slack_ + relativeSlack_ * a, tolerance > 0 ? kMisfitWeight / tolerance : 0};
    }
    double matchCost(const OldLength& a, double b, double extra) const {
        const double misfit = std::fabs(a.length - b);
        if (!(misfit <= tol_.of(a.length, b))) return kInfinite;
        return kAloneCost * extra + std::max(0.0, misfit - a.slack) * a.perTolerance;
    }

    // The cells of row i (the first i old joints). The moves are tried in
    // the order of preference; one replaces the best so far only when it is
    // cheaper, and is not costed at all when even its joints alone would not be.
    void fillRow(std::ptrdiff_t i) {
        const auto M = static_cast<std::ptrdiff_t>(M_);
        const double* up1 = rows_[(i + 3) % 4].data();  // rows i - 1, i - 2, i - 3: infinite before the first
        const double* up2 = rows_[(i + 2) % 4].data();
        const double* up3 = rows_[(i + 1) % 4].data();
        double* row = rows_[i % 4].data();
        std::fill(rows_[i % 4].begin(), rows_[i % 4].end(), kInfinite);
        std::uint8_t* trace = trace_.data() + i * width_;
        const double* o = old_.data();
        const double* n = new_.data();
        const double s = scale_;
        // The old lengths ending at weld i: one, two and three joints.
        const OldLength a1 = oldLength(i >= 1 ? (o[i] - o[i - 1]) * s : 0);
        const OldLength a2 = oldLength(i >= 2 ? (o[i] - o[i - 2]) * s : 0);
        const OldLength a3 = oldLength(i >= 3 ? (o[i] - o[i - 3]) * s : 0);
        const std::ptrdiff_t jFrom = std::max<std::ptrdiff_t>(0, i + lo_);
        const std::ptrdiff_t jTo = std::min<std::ptrdiff_t>(M, i + lo_ + width_ - 1);
        for (std::ptrdiff_t j = jFrom; j <= jTo; ++j) {
            const std::ptrdiff_t c = j - i - lo_ + kPad;
            double best = i == 0 && j == 0 ? 0 : kInfinite;
            Move move = kStart;
            auto take = [&](Move m, double cost) {
                if (cost < best) {
                    best = cost;
                    move = m;
                }
            };
            if (j >= 1) {
                const double b1 = n[j] - n[j - 1];
                if (i >= 1 && up1[c] < best) take(kMatch, up1[c] + matchCost(a1, b1, 0));
                if (i >= 2 && up2[c + 1] + kAloneCost < best) take(kJoin2, up2[c + 1] + matchCost(a2, b1, 1));
                if (i >= 1 && j >= 2 && up1[c - 1] + kAloneCost < best)
                    take(kSplit2, up1[c - 1] + matchCost(a1, n[j] - n[j - 2], 1));
                if (i >= 3 && up3[c + 2] + 2 * kAloneCost < best) take(kJoin3, up3[c + 2] + matchCost(a3, b1, 2));
                if (i >= 1 && j >= 3 && up1[c - 2] + 2 * kAloneCost < best)
                    take(kSplit3, up1[c - 2] + matchCost(a1, n[j] - n[j - 3], 2));
            }
            if (i >= 1) take(kOldAlone, up1[c + 1] + kAloneCost);
            if (j >= 1) take(kNewAlone, row[c - 1] + kAloneCost);
            row[c] = best;
            trace[c - kPad] = move;
        }
    }

    std::vector<double> old_, new_;
    const JointTolerance& tol_;
    std::size_t N_, M_;
    double scale_ = 1, slack_ = 0, relativeSlack_ = 0;
    std::ptrdiff_t lo_ = 0, width_ = 0;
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

namespace {

constexpr std::ptrdiff_t kFirstBand = 32;
constexpr double kOdometerDrift = 0.015;  // of a length, at most, between two runs

// The best path of the aligner, the band doubled until no path outside it
// could be better, or until it would pass the budget of cells (`final`: the
// alignment's own, which it reports).
std::vector<Move> bestPath(Aligner& aligner, Alignment& out, std::size_t budget, bool final) {
    if (aligner.oldJoints() == 0 || aligner.newJoints() == 0) {
        // Fewer than two welds in a run: no joint to match, every joint alone.
        std::vector<Move> moves(aligner.oldJoints(), kOldAlone);
        moves.insert(moves.end(), aligner.newJoints(), kNewAlone);
        return moves;
    }
    const auto gap = static_cast<double>(aligner.oldJoints() > aligner.newJoints()
                                             ? aligner.oldJoints() - aligner.newJoints()
                                             : aligner.newJoints() - aligner.oldJoints());
    std::ptrdiff_t w = kFirstBand;
    for (;;) {
        const double cost = aligner.run(w);
        // A path that leaves the band drifts at least 2(w + 1) diagonals more
        // than it must, at a cost of at least 1 each: a cheaper one is the best.
        if (cost < gap + 2 * static_cast<double>(w) + 2) break;
        if (aligner.cellsFor(2 * w) > budget) {
            out.bandLimited = out.bandLimited || final;
            break;
        }
        w *= 2;
    }
    if (final) out.band = std::max(out.band, static_cast<std::size_t>(w));
    return aligner.path();
}

// The joints a path matches one to one: their old and new lengths.
std::vector<std::pair<double, double>> matchedLengths(const std::vector<Move>& moves, const Alignment& a) {
    std::vector<std::pair<double, double>> lengths;
    std::uint32_t i = 0, j = 0;
    for (const Move m : moves) {
        if (m == kMatch)
            lengths.emplace_back(a.oldWelds[i + 1].distance - a.oldWelds[i].distance,
                                 a.newWelds[j + 1].distance - a.newWelds[j].distance);
        i += kShapes[m].oldJoints;
        j += kShapes[m].newJoints;
    }
    return lengths;
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// From the joints a first alignment matches one to one: the odometer scale
// (the median ratio of new to old length) and the noise of the lengths with
// it taken out (five times their median misfit, at most half the floor).
// None from fewer than kScaleJoints joints, or from a ratio that is no
// plausible odometer scale.
constexpr std::size_t kScaleJoints = 5;
std::pair<double, double> scaleAndNoise(const std::vector<std::pair<double, double>>& lengths,
                                        const JointTolerance& tolerance) {
    std::vector<double> ratios;
    for (const auto& [a, b] : lengths)
        if (a > 0) ratios.push_back(b / a);
    if (ratios.size() < kScaleJoints) return {1, 0};
    const double scale = median(ratios);
    if (!(scale > 0.9 && scale < 1.1)) return {1, 0};
    std::vector<double> misfits;
    for (const auto& [a, b] : lengths) misfits.push_back(std::fabs(a * scale - b));
    return {scale, std::min(5 * median(misfits), tolerance.floor / 2)};
}

// A cell of the alignment: the first i old and j new joints (the welds i and j).
struct Cell {
    std::size_t i = 0, j = 0;
};

// Where an alignment is certain: cells with kAnchorJoints / 2 joints on
// either side that a path matches one to one within the noise (one every
// kAnchorJoints joints of such a run). Between two of them the best
// alignment is searched on its own.
constexpr std::size_t kAnchorJoints = 16;
std::vector<Cell> anchorsOf(const std::vector<Move>& moves, const std::vector<double>& o, const std::vector<double>& n,
                            double scale, double noise) {
    std::vector<Cell> anchors, run;  // run: the cells after each close match of the current run
    auto endRun = [&] {
        for (std::size_t k = kAnchorJoints / 2; k + kAnchorJoints / 2 <= run.size(); k += kAnchorJoints)
            anchors.push_back(run[k - 1]);
        run.clear();
    };
    std::size_t i = 0, j = 0;
    for (const Move m : moves) {
        const bool close = m == kMatch && std::fabs((o[i + 1] - o[i]) * scale - (n[j + 1] - n[j])) <= noise;
        if (!close) endRun();
        i += kShapes[m].oldJoints;
        j += kShapes[m].newJoints;
        if (close) run.push_back({i, j});
    }
    endRun();
    return anchors;
}

}  // namespace

Alignment alignWelds(std::vector<Weld> oldWelds, std::vector<Weld> newWelds, const JointTolerance& tolerance) {
    Alignment out;
    sortAlongTheLine(oldWelds);
    sortAlongTheLine(newWelds);
    out.oldWelds = std::move(oldWelds);
    out.newWelds = std::move(newWelds);
    std::vector<double> o, n;
    for (const Weld& w : out.oldWelds) o.push_back(w.distance);
    for (const Weld& w : out.newWelds) n.push_back(w.distance);

    // A first alignment, with misfits counted beyond the odometer's drift,
    // finds the odometer scale between the runs, the noise of the lengths
    // and the anchors.
    Aligner first(o, n, tolerance);
    first.setScale(1, 0, kOdometerDrift);
    const std::vector<Move> firstMoves = bestPath(first, out, kFirstCellBudget, false);
    const auto [scale, noise] = scaleAndNoise(matchedLengths(firstMoves, out), tolerance);
    out.scale = scale;
    out.noise = noise;

    // The best alignment between each two anchors, the lengths compared with
    // the scale taken out and their misfits counted beyond the noise.
    std::vector<Move> moves;
    Cell from{0, 0};
    std::vector<Cell> ends = anchorsOf(firstMoves, o, n, scale, noise);
    ends.push_back({o.size() < 2 ? 0 : o.size() - 1, n.size() < 2 ? 0 : n.size() - 1});
    for (const Cell& to : ends) {
        const auto slice = [](const std::vector<double>& v, std::size_t a, std::size_t b) {
            return v.size() < 2 ? std::span<const double>(v) : std::span<const double>(v).subspan(a, b - a + 1);
        };
        Aligner part(slice(o, from.i, to.i), slice(n, from.j, to.j), tolerance);
        part.setScale(scale, noise, 0);
        const std::vector<Move> partMoves = bestPath(part, out, kCellBudget, true);
        moves.insert(moves.end(), partMoves.begin(), partMoves.end());
        from = to;
    }
    readPath(moves, out);
    pairWelds(out);
    return out;
}

}  // namespace pipeval::compare
