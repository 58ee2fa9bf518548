// The instruction-timing report of option -i.
#include "startup.h"

#include <cmath>
#include <cstring>

#include "../runtime/instructions.h"
#include "../parallel/coprocessor.h"
#include "machine.h"

namespace {

// The unit scalings of the timing report. Each picks one of four formats by
// the size of x and prints x scaled to that unit.
void rateform(FILE* out, double x, const char* const f[4]) {
    // Chooses the unit by magnitude, with f[0] for the largest. For example, x = 2.5e6 is at least
    // 1e6 but under 1e9, so it prints f[1] with 2.5.
    if (x >= 1e9) std::fprintf(out, f[0], x / 1e9);
    else if (x >= 1e6) std::fprintf(out, f[1], x / 1e6);
    else if (x >= 1e3) std::fprintf(out, f[2], x / 1e3);
    else std::fprintf(out, f[3], x);
}

// Takes seconds and goes the other way from rateform: f[0] is for the smallest values. For
// example, x = 0.0004 is under 1e-3 but not under 1e-6, so it prints f[1] with 400, in
// microseconds.
void timeform(FILE* out, double x, const char* const f[4]) {
    if (x < 1e-6) std::fprintf(out, f[0], x * 1e9);
    else if (x < 1e-3) std::fprintf(out, f[1], x * 1e6);
    else if (x < 1) std::fprintf(out, f[2], x * 1e3);
    else std::fprintf(out, f[3], x);
}

// Cycles: megacycles (MHz times seconds).
void cycleform(FILE* out, double x, const char* const f[4]) {
    // The callers pass MHz times seconds, so x is in megacycles. For example, 3000 MHz times 2e-9
    // S gives 6e-6, which is under 1e-3, so it prints f[0] with 6 plain cycles.
    if (x < 1e-3) std::fprintf(out, f[0], x * 1e6);
    else if (x < 1) std::fprintf(out, f[1], x * 1e3);
    else if (x < 1000) std::fprintf(out, f[2], x);
    else std::fprintf(out, f[3], x / 1000);
}

// The standard deviation from a sum of squares; rounding never makes it NaN.
double deviation(double squares, double n, double mean) {
    // The variance is the mean of the squares less the square of the mean. Rounding can leave this
    // a little below zero, and it is clamped to 0 before the root is taken. For example, squares
    // 8, n 2 and mean 2 give exactly 0.
    const double v = squares / n - mean * mean;
    return v > 0 ? std::sqrt(v) : 0.0;
}

// Each of these four tables is ordered as its scaling function picks formats: largest unit first
// for rates, smallest unit first for times.
const char* const OPRATE[4] = {"%7.3lf Gop/S", "%7.3lf  Mop/S", "%7.3lf   Kop/S", "%7.3lf    op/S"};
const char* const FLOPRATE[4] = {"%7.3lf Gflop/S", "%7.3lf  Mflop/S", "%7.3lf   Kflop/S", "%7.3lf    flop/S"};
const char* const SDEV[4] = {" %7.3lf   nS sdev,", " %7.3lf  uS  sdev,", " %7.3lf mS   sdev,", " %7.3lf S    sdev,"};
const char* const CYOP[4] = {"%6.2lf     cy/op\t", "%6.2lf   Kcy/op\t", "%6.2lf  Mcy/op\t", "%6.2lf Gcy/op\t"};

}  // namespace

void timingreport(FILE* out, double utime, double stime) {
    double real = 0, n = 0, sq = 0, fp = 0;
    // The totals take in entry 0 too, but the per-instruction lines below start at 1, so entry 0
    // counts only in the summary. The test !(x > 0) also skips NaN counts.
    for (int c = 0; c < 270; ++c) {
        const TimingEntry& e = InstructionTiming[c];
        if (!(e.operations > 0)) continue;
        real += e.seconds;
        n += e.operations;
        sq += e.squares;
        fp += e.flops;
    }
    // With no operations recorded, the whole report is left out. This also keeps the divisions by
    // n and real below from running on zero counts.
    if (!(n > 0)) return;
    std::fputs("\n\nExecution timing", out);
    std::fputs(just_summary ? ":\n-------------------------------\n" : " per operation:\n\n", out);
    // MHz turns seconds into megacycles in the cycles-per-op columns.
    const double mhz = double(MHz);
    if (!just_summary) {
        for (int c = 1; c < 270; ++c) {
            const TimingEntry& e = InstructionTiming[c];
            const double w = e.operations;
            if (!(w > 0)) continue;
            const double t = e.seconds, f = e.flops;
            const double avg = t / w;
            const double sdev = deviation(e.squares, w, avg);
            std::fprintf(out, "%s:\t", Instructions[c]);
            // Names shorter than 7 characters get a second tab so that the columns line up.
            if (std::strlen(Instructions[c]) < 7) std::fputc('\t', out);
            rateform(out, w / t, OPRATE);
            std::fputc('\t', out);
            // A flop column appears only when this instruction counted flops and flop counting is
            // switched on.
            const bool fpline = f != 0 && flops;
            if (fpline) {
                static const char* const terse[4] = {"\t%7.3lf Gflop/S  ", "\t%7.3lf  Mflop/S ",
                                                     "\t%7.3lf   Kflop/S", "\t%7.3lf    flop/S"};
                static const char* const full[4] = {"%7.3lf Gflop/S", "%7.3lf Mflop/S", "%7.3lf Kflop/S",
                                                    "%7.3lf  flop/S"};
                rateform(out, f / t, terse_ops ? terse : full);
            } else {
                // Without a flop rate, a tab keeps the later columns in place.
                std::fputc('\t', out);
            }
            std::fputc('\t', out);
            // Under a minute, the total is scaled to a unit. Otherwise it prints minutes:seconds;
            // for example, t = 125.5 gives 2 minutes and 5.500 S. The minute count is capped at
            // 2e9 so the int conversion stays in range.
            if (t < 60) {
                static const char* const total[4] = {" %7.3lf   nS,", " %7.3lf  uS,", " %7.3lf mS,", " %7.3lf S,"};
                timeform(out, t, total);
            } else {
                const double minutes = std::floor(t / 60);
                std::fprintf(out, " %7d:%.3lf m:S,", minutes < 2e9 ? int(minutes) : 2000000000, t - 60 * minutes);
            }
            std::fputc('\t', out);
            // Gives this instruction's share of the summed time of all instructions.
            std::fprintf(out, " %7.3lf %%t", t / real * 100);
            // Outside terse mode, a second line adds cycles per op, the average, the deviation and
            // the operation count.
            if (!terse_ops) {
                std::fputs("\n\t", out);
                if (processor_performance) {
                    static const char* const cy[4] = {"%6.2lf     cy/op ", "%6.2lf   Kcy/op  ",
                                                      "%6.2lf  Mcy/op   ", "%6.2lf Gcy/op    "};
                    cycleform(out, mhz * avg, cy);
                }
                static const char* const average[4] = {" %7.3lf   nS avg,", " %7.3lf  uS  avg,",
                                                       " %7.3lf mS   avg,", " %7.3lf S    avg,"};
                timeform(out, avg, average);
                timeform(out, sdev, SDEV);
                static const char* const count[4] = {"%7.3lf Gops", "%7.3lf  Mops", "%7.3lf   Kops",
                                                     "%7.3lf    ops"};
                rateform(out, w, count);
                std::fputc('\n', out);
            }
            if (fpline) {
                std::fputc('\t', out);
                if (!terse_ops && processor_performance) {
                    static const char* const cy[4] = {"%6.2lf     cy/fp ", "%6.2lf   Kcy/fp  ",
                                                      "%6.2lf  Mcy/fp   ", "%6.2lf Gcy/fp    "};
                    // Cycles per flop: megahertz times the seconds per flop.
                    cycleform(out, mhz * t / f, cy);
                }
                // Below one flop per op, the ratio is scaled by how many ops share a flop. For
                // example, f = 3 and w = 6000 give j = 5e-4 and by = 2000, so it prints 0.500
                // m.fp/op.
                const double j = f / w;
                if (j >= 1) {
                    std::fprintf(out, " %7.3lf  fp/op", j);
                } else {
                    const double by = w / f;
                    if (by >= 1e9) std::fprintf(out, "%7.3lf n.fp/op", j * 1e9);
                    else if (by >= 1e6) std::fprintf(out, "%7.3lf  u.fp/op", j * 1e6);
                    else if (by >= 1e3) std::fprintf(out, "%7.3lf   m.fp/op", j * 1e3);
                    else std::fprintf(out, " %7.3lf  fp/op", j);
                }
                if (!terse_ops) {
                    std::fputs("\t\t", out);
                    static const char* const fpops[4] = {"      %7.3lf Gfpops  ", "      %7.3lf  Mfpops ",
                                                         "      %7.3lf   Kfpops", "      %7.3lf    fpops"};
                    rateform(out, f, fpops);
                }
                std::fputc('\n', out);
            } else if (terse_ops) {
                std::fputc('\n', out);
            }
        }
    }
    static const char dashes[] =
        "--------------------------------------------------------------------------------\n";
    if (processors > 1 && !just_summary) {
        std::fputs(dashes, out);
        std::fputs("Per processor (thread) floating point perfomance:\n", out);
        if (flops && from_coprocessor) {
            // Stops at the smaller of processors and cpus.
            for (int i = 0; i < processors && i < cpus; ++i) {
                const double c = from_coprocessor[i].totalflops;
                if (!(c > 0)) continue;
                std::fprintf(out, "Processor %d:\t", i);
                std::fputc('\t', out);
                // The rate is taken over the summed instruction time, not over each thread's own
                // time.
                rateform(out, c / real, FLOPRATE);
                std::fputc('\t', out);
                // The ratio is all operations to this processor's flops. When this is below one,
                // flops per op are printed instead.
                if (n / c >= 1) {
                    std::fprintf(out, " %7.3lf  op/fp", n / c);
                } else {
                    static const char* const perop[4] = {"%7.3lf Gfp/op", "%7.3lf  Mfp/op", "%7.3lf   Kfp/op",
                                                         " %7.3lf  fp/op"};
                    rateform(out, c / n, perop);
                }
                std::fputc('\n', out);
            }
        }
    }
    // Closes the per-instruction listing before the summary; in summary mode the heading's own
    // rule serves.
    if (!just_summary) std::fputs(dashes, out);

    static const char* const SUMAVG[4] = {"%7.3lf   nS avg,", "%7.3lf  uS  avg,", "%7.3lf mS   avg,",
                                          "%7.3lf S    avg,"};
    static const char* const FPOPS[4] = {"%7.3lf Gfpops", "%7.3lf  Mfpops", "%7.3lf   Kfpops", "%7.3lf    fpops"};
    // a is the mean seconds per operation over all entries. Its reciprocal is n / real operations
    // per second.
    const double a = real / n;
    std::fputs("Summary:\t", out);
    if (processor_performance) cycleform(out, mhz * a, CYOP);
    timeform(out, a, SUMAVG);
    timeform(out, deviation(sq, n, a), SDEV);
    std::fprintf(out, " n=%.0lf\n", n);
    std::fputs("\t\t", out);
    rateform(out, 1 / a, OPRATE);
    std::fputs(",   ", out);
    rateform(out, fp / real, FLOPRATE);
    std::fputs(", ", out);
    rateform(out, fp, FPOPS);
    std::fputc('\n', out);

    // Raw timing uses the process's CPU time (user plus system) instead of the summed instruction
    // times.
    const double proc = utime + stime;
    const double b = proc / n;
    std::fputs("\nRaw timing:\t", out);
    if (processor_performance) cycleform(out, mhz * b, CYOP);
    std::fputs("\n\t\t", out);
    rateform(out, 1 / b, OPRATE);
    std::fputs(",   ", out);
    rateform(out, fp / proc, FLOPRATE);
    std::fputs("\t(proc time)\n\t", out);
    std::fprintf(out, "proc:\t%7.3lf S", proc);
    std::fprintf(out, " (utime: %7.3lf S, stime: %7.3lf S)", utime, stime);
    std::fprintf(out, "\n\treal:\t%7.3lf S", real);
    std::fputs("\n\n", out);

    std::fputs("\n\tOmbrel verbs per second:   ", out);
    // At less than one verb a second, the inverse is printed. For example, k = 0.25 prints 4.000
    // S/v.
    const double k = verbs / real;
    if (k >= 1) {
        static const char* const vs[4] = {"%7.3lf Gv/S", "%7.3lf  Mv/S", "%7.3lf   Kv/S", "%7.3lf    v/S"};
        rateform(out, k, vs);
    } else {
        std::fprintf(out, "%7.3lf    S/v", 1 / k);
    }
    std::fputs(", ", out);
    // Counts under 1000 are printed as an int, and a count that is not above zero prints as 0.
    if (verbs >= 1e9) std::fprintf(out, "%7.3lf Gverbs", verbs / 1e9);
    else if (verbs >= 1e6) std::fprintf(out, "%7.3lf  Mverbs", verbs / 1e6);
    else if (verbs >= 1e3) std::fprintf(out, "%7.3lf   Kverbs", verbs / 1e3);
    else std::fprintf(out, "%7d    verbs", int(verbs > 0 ? verbs : 0));
    std::fputc('\n', out);
}
