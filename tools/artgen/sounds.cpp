// The game's seven sounds, synthesised: oscillators, envelopes, noise and
// simple filters; the tunes are note lists. Everything is rendered in
// floating point at 11025 samples/s and brought to unsigned 8 bits at the
// end, peak-normalised so that each sound uses the whole 0..255 swing.
#include "art.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kRate;

using Buf = std::vector<double>;

// ---- building blocks ------------------------------------------------------

struct Noise {
    uint32_t s = 0x2468ACE1u;
    double operator()() // white, -1..1
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (s / 4294967295.0) * 2.0 - 1.0;
    }
    double Uniform(double a, double b) { return a + (b - a) * ((*this)() * 0.5 + 0.5); }
};

double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// PolyBLEP correction for a discontinuity at phase 0 (phase in 0..1).
double Blep(double t, double dt)
{
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

struct Osc {
    double phase = 0;
    double Saw(double f)
    {
        const double dt = f * kDt;
        double v = 2.0 * phase - 1.0 - Blep(phase, dt);
        Advance(dt);
        return v;
    }
    double Pulse(double f, double duty)
    {
        const double dt = f * kDt;
        double v = phase < duty ? 1.0 : -1.0;
        v += Blep(phase, dt);
        v -= Blep(std::fmod(phase + 1.0 - duty, 1.0), dt);
        Advance(dt);
        return v - (2.0 * duty - 1.0); // no offset whatever the duty
    }
    double Tri(double f)
    {
        const double v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        Advance(f * kDt);
        return v;
    }
    double Sine(double f)
    {
        const double v = std::sin(2 * kPi * phase);
        Advance(f * kDt);
        return v;
    }
    void Advance(double dt)
    {
        phase += dt;
        phase -= std::floor(phase);
    }
};

// Biquad filters after the well-known audio cookbook formulas.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    void Set(double b0n, double b1n, double b2n, double a0, double a1n, double a2n)
    {
        b0 = b0n / a0;
        b1 = b1n / a0;
        b2 = b2n / a0;
        a1 = a1n / a0;
        a2 = a2n / a0;
    }
    void LowPass(double f, double q)
    {
        const double w = 2 * kPi * std::min(f, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
        Set((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + al, -2 * c, 1 - al);
    }
    void HighPass(double f, double q)
    {
        const double w = 2 * kPi * std::min(f, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
        Set((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + al, -2 * c, 1 - al);
    }
    void BandPass(double f, double q)
    {
        const double w = 2 * kPi * std::min(f, kRate * 0.45) / kRate, c = std::cos(w), al = std::sin(w) / (2 * q);
        Set(al, 0, -al, 1 + al, -2 * c, 1 - al);
    }
    double operator()(double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Attack / decay-to-sustain / release envelope of a note held `hold` seconds.
double Adsr(double t, double hold, double a, double d, double s, double r)
{
    if (t < 0)
        return 0;
    double level;
    if (t < a)
        level = t / a;
    else if (t < a + d)
        level = 1.0 - (1.0 - s) * (t - a) / d;
    else
        level = s;
    if (t > hold) {
        const double held = Adsr(hold, 1e9, a, d, s, r);
        const double k = 1.0 - (t - hold) / r;
        return k <= 0 ? 0 : held * k;
    }
    return level;
}

// Adds `src` into `dst` from sample `at`; with `wrap` the part past the end
// comes round to the start (for loops).
void Mix(Buf& dst, const Buf& src, long at, double gain = 1.0, bool wrap = false)
{
    const long n = static_cast<long>(dst.size());
    for (size_t i = 0; i < src.size(); ++i) {
        long j = at + static_cast<long>(i);
        if (wrap)
            j = ((j % n) + n) % n;
        if (j >= 0 && j < n)
            dst[j] += src[i] * gain;
    }
}

long At(double seconds) { return std::lround(seconds * kRate); }

// To unsigned 8 bits: a gentle saturation for loudness, then the peak is
// brought to the full swing (128 +- 127) without clipping.
std::vector<uint8_t> ToU8(Buf b, double drive = 1.0)
{
    // Centre on 128: take away any offset the oscillators left (a constant,
    // so a loop's end still meets its start).
    double mean = 0;
    for (double v : b)
        mean += v;
    mean /= double(b.size());
    for (double& v : b)
        v -= mean;
    double peak = 1e-9;
    for (double v : b)
        peak = std::max(peak, std::abs(v));
    for (double& v : b) {
        v /= peak;
        if (drive > 1.0)
            v = std::tanh(v * drive) / std::tanh(drive);
    }
    peak = 1e-9;
    for (double v : b)
        peak = std::max(peak, std::abs(v));
    std::vector<uint8_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        out[i] = static_cast<uint8_t>(std::clamp<long>(std::lround(128.0 + 127.0 * b[i] / peak), 0, 255));
    return out;
}

// ---- instruments ------------------------------------------------------------

// A bright chiptune lead: two detuned pulses, a little vibrato, soft decay.
Buf Lead(double note, double hold)
{
    const double len = hold + 0.12;
    Buf b(At(len));
    Osc o1, o2;
    Biquad lp;
    lp.LowPass(3800, 0.7);
    const double f = Midi(note);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        const double vib = 1.0 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.25);
        const double v = 0.6 * o1.Pulse(f * vib, 0.25) + 0.4 * o2.Pulse(f * vib * 1.004, 0.5);
        b[i] = lp(v) * Adsr(t, hold, 0.006, 0.12, 0.55, 0.1);
    }
    return b;
}

// Plucked bass: a triangle with a quick decay and a touch of saw for bite.
Buf PluckBass(double note, double hold, double decay = 0.35)
{
    const double len = hold + 0.08;
    Buf b(At(len));
    Osc o, s;
    Biquad lp;
    lp.LowPass(1400, 0.8);
    const double f = Midi(note);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        const double env = std::min(1.0, t / 0.004) * std::exp(-t / decay) * Adsr(t, hold, 0.001, 0, 1, 0.06);
        b[i] = lp(0.8 * o.Tri(f) + 0.25 * s.Saw(f)) * env;
    }
    return b;
}

// Short chord stab of soft saws.
Buf Stab(std::initializer_list<double> notes, double hold)
{
    const double len = hold + 0.08;
    Buf b(At(len), 0.0);
    for (double n : notes) {
        Osc o;
        Biquad lp;
        lp.LowPass(1800, 0.7);
        const double f = Midi(n);
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = i * kDt;
            b[i] += lp(o.Saw(f)) * Adsr(t, hold, 0.004, 0.08, 0.4, 0.06) / notes.size();
        }
    }
    return b;
}

// Marimba-like bar: fundamental and a fast-fading fourth partial.
Buf Marimba(double note, double decay = 0.22)
{
    Buf b(At(decay * 5));
    Osc a, c;
    const double f = Midi(note);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        const double att = std::min(1.0, t / 0.002);
        b[i] = att * (std::exp(-t / decay) * a.Sine(f) + 0.35 * std::exp(-t / (decay * 0.18)) * c.Sine(f * 3.93));
    }
    return b;
}

// Brass: a sawtooth whose filter opens with the attack, scooping up to pitch.
Buf Brass(double note, double hold, double vibrato = 0.0)
{
    const double len = hold + 0.15;
    Buf b(At(len));
    Osc o1, o2;
    Biquad lp;
    const double f = Midi(note);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        const double env = Adsr(t, hold, 0.025, 0.12, 0.78, 0.12);
        if (i % 16 == 0)
            lp.LowPass(500 + 2600 * env * (t < 0.06 ? t / 0.06 : 1.0), 1.1);
        const double scoop = 1.0 - 0.03 * std::exp(-t / 0.02);
        const double vib = 1.0 + vibrato * std::sin(2 * kPi * 5.2 * t) * std::clamp((t - 0.25) / 0.3, 0.0, 1.0);
        b[i] = lp(0.55 * o1.Saw(f * scoop * vib) + 0.45 * o2.Saw(f * scoop * vib * 1.003)) * env;
    }
    return b;
}

// Soft closed hi-hat.
Buf Hat(Noise& rnd, double decay = 0.025)
{
    Buf b(At(decay * 6));
    Biquad hp;
    hp.HighPass(4200, 0.7);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = hp(rnd()) * std::exp(-(i * kDt) / decay);
    return b;
}

// Woodblock "tock".
Buf Tock()
{
    Buf b(At(0.08));
    Osc o;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        b[i] = o.Sine(880 * (1.0 + 0.3 * std::exp(-t / 0.004))) * std::exp(-t / 0.018) * std::min(1.0, t / 0.001);
    }
    return b;
}

// Kettle drum: a falling low tone with its inharmonic partials and a thump.
Buf Timpani(double note, Noise& rnd, double decay = 0.7)
{
    Buf b(At(decay * 4));
    Osc a, c, d;
    Biquad lp;
    lp.LowPass(400, 0.7);
    const double f = Midi(note);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        const double bend = 1.0 + 0.06 * std::exp(-t / 0.05);
        const double tone = a.Sine(f * bend) + 0.5 * c.Sine(f * 1.5 * bend) * std::exp(-t / 0.3)
            + 0.3 * d.Sine(f * 1.98 * bend) * std::exp(-t / 0.2);
        b[i] = (tone * std::exp(-t / decay) + 0.8 * lp(rnd()) * std::exp(-t / 0.03)) * std::min(1.0, t / 0.002);
    }
    return b;
}

Buf Cymbal(Noise& rnd, double decay)
{
    Buf b(At(decay * 3));
    Biquad hp, bp;
    hp.HighPass(3000, 0.7);
    bp.BandPass(4600, 1.5);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        const double n = rnd();
        b[i] = (0.7 * hp(n) + 0.5 * bp(n)) * std::exp(-t / decay) * std::min(1.0, t / 0.002);
    }
    return b;
}

Buf Snare(Noise& rnd, double decay = 0.09)
{
    Buf b(At(decay * 5));
    Osc o;
    Biquad bp;
    bp.BandPass(2200, 0.6);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = i * kDt;
        b[i] = (0.8 * bp(rnd()) + 0.4 * o.Sine(190) * std::exp(-t / 0.03)) * std::exp(-t / decay);
    }
    return b;
}

} // namespace

// ---- 101: the about window's tune ------------------------------------------

std::vector<uint8_t> AboutTune()
{
    const size_t total = 169600;
    Buf out(total, 0.0);
    Noise rnd;
    const double e = 60.0 / 128.0 / 2.0; // one eighth note at 128 beats a minute
    const double start = 0.05;

    // Melody: {MIDI note, eighths}; 0 is a rest.
    const double melody[][2] = {{76, 1}, {79, 1}, {84, 1}, {79, 1}, {81, 1}, {79, 1}, {76, 1}, {72, 1}, {74, 1},
        {76, 1}, {77, 1}, {81, 1}, {79, 2}, {76, 2}, {77, 1}, {81, 1}, {84, 1}, {81, 1}, {79, 1}, {76, 1}, {72, 1},
        {76, 1}, {74, 2}, {67, 1}, {71, 1}, {74, 2}, {79, 1}, {77, 1}, {76, 1}, {79, 1}, {84, 1}, {79, 1}, {81, 1},
        {84, 1}, {81, 1}, {77, 1}, {79, 1}, {77, 1}, {76, 1}, {74, 1}, {76, 2}, {72, 2}, {69, 1}, {72, 1}, {77, 1},
        {81, 1}, {79, 1}, {76, 1}, {74, 1}, {71, 1}, {72, 2}, {67, 1}, {71, 1}, {72, 4}};
    double t = start;
    for (const auto& m : melody) {
        const double dur = m[1] * e;
        if (m[0] > 0) {
            Mix(out, Lead(m[0], dur * 0.82), At(t), 0.5);
            // A quieter echo an octave down gives the tune body.
            Mix(out, Lead(m[0] - 12, dur * 0.7), At(t), 0.14);
        }
        t += dur;
    }

    // Oom-pah accompaniment: bass root on beats 1 and 3, chord on 2 and 4.
    struct Half {
        double root;
        double c1, c2, c3;
    };
    const Half halves[] = {{48, 64, 67, 72}, {43, 64, 67, 72}, {50, 65, 69, 74}, {43, 62, 65, 71}, {41, 65, 69, 72},
        {48, 64, 67, 72}, {43, 62, 67, 71}, {43, 62, 65, 71}, {48, 64, 67, 72}, {41, 65, 69, 72}, {43, 62, 67, 71},
        {48, 64, 67, 72}, {41, 65, 69, 72}, {43, 62, 65, 71}, {48, 64, 67, 72}, {48, 64, 67, 72}};
    for (int h = 0; h < 16; ++h) {
        const double t0 = start + h * 4 * e;
        const bool last = h == 15;
        Mix(out, PluckBass(halves[h].root, last ? 4 * e : 1.6 * e, last ? 0.6 : 0.3), At(t0), 0.55);
        if (!last)
            Mix(out, Stab({halves[h].c1, halves[h].c2, halves[h].c3}, 0.9 * e), At(t0 + 2 * e), 0.28);
        else
            Mix(out, Stab({halves[h].c1, halves[h].c2, halves[h].c3}, 3.4 * e), At(t0), 0.22);
    }
    // Light percussion: hats on the off-beats, a tock on 2 and 4.
    for (int i = 0; i < 62; ++i) {
        const double t0 = start + i * e;
        if (i % 2 == 1)
            Mix(out, Hat(rnd), At(t0), 0.10);
        if (i % 4 == 2)
            Mix(out, Tock(), At(t0), 0.16);
    }
    Mix(out, Cymbal(rnd, 0.6), At(start + 60 * e), 0.12);
    // Fade the very end to silence.
    for (size_t i = total - At(0.2); i < total; ++i)
        out[i] *= double(total - i) / At(0.2);
    return ToU8(out, 1.6);
}

// ---- 102: game over ---------------------------------------------------------

std::vector<uint8_t> GameOverJingle()
{
    const size_t total = 40768;
    Buf out(total, 0.0);
    Noise rnd;
    // A comic, sinking "wah, wah, wah, waaah" on a muted brass.
    const double notes[][3] = {{67, 0.00, 0.42}, {66, 0.50, 0.42}, {65, 1.00, 0.42}, {64, 1.52, 1.75}};
    for (const auto& n : notes) {
        const bool last = n[1] > 1.4;
        Buf b = Brass(n[0] - 12, n[2], last ? 0.035 : 0.0);
        // The "wah": a mute opened and closed over each note.
        Biquad bp;
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = i * kDt;
            const double open = last ? 0.5 + 0.5 * std::sin(2 * kPi * 2.6 * t - kPi / 2)
                                     : std::sin(kPi * std::min(1.0, t / n[2]));
            if (i % 8 == 0)
                bp.BandPass(350 + 1100 * open, 2.0);
            b[i] = 0.4 * b[i] + 1.2 * bp(b[i]);
        }
        Mix(out, b, At(n[1] + 0.04), 1.0);
    }
    // A soft drum at the last note.
    Mix(out, Timpani(40, rnd, 0.5), At(1.56), 0.45);
    for (size_t i = total - At(0.15); i < total; ++i)
        out[i] *= double(total - i) / At(0.15);
    return ToU8(out, 1.4);
}

// ---- 103: splat ---------------------------------------------------------------

std::vector<uint8_t> Splat()
{
    const size_t total = 3407;
    Buf out(total, 0.0);
    Noise rnd;
    rnd.s = 0xBADC0DEu;
    // The thud of the sack bursting.
    {
        Osc o;
        for (size_t i = 0; i < total; ++i) {
            const double t = i * kDt;
            out[i] += 0.9 * o.Sine(55 + 140 * std::exp(-t / 0.025)) * std::exp(-t / 0.06) * std::min(1.0, t / 0.002);
        }
    }
    // Wet spray: noise through a closing low-pass, crackling.
    {
        Biquad lp, lp2;
        double crackle = 1.0;
        for (size_t i = 0; i < total; ++i) {
            const double t = i * kDt;
            if (i % 4 == 0) {
                lp.LowPass(250 + 3600 * std::exp(-t / 0.05), 1.6);
                lp2.LowPass(250 + 3600 * std::exp(-t / 0.05), 0.7);
            }
            if (i % 24 == 0)
                crackle = 0.45 + 0.55 * std::abs(rnd());
            const double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.07);
            out[i] += 0.8 * lp2(lp(rnd())) * env * crackle;
        }
    }
    // Squelchy droplets: short rising blips.
    const double drops[][2] = {{0.03, 420}, {0.07, 620}, {0.11, 360}, {0.16, 520}, {0.21, 300}};
    for (const auto& d : drops) {
        Buf b(At(0.045));
        Osc o;
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = i * kDt;
            b[i] = o.Sine(d[1] * (1.0 + 1.2 * t / 0.045)) * std::sin(kPi * t / 0.045);
        }
        Mix(out, b, At(d[0]), 0.14 * std::exp(-d[0] / 0.2));
    }
    for (size_t i = total - At(0.03); i < total; ++i)
        out[i] *= double(total - i) / At(0.03);
    return ToU8(out, 2.0);
}

// ---- 104: the game's background loop -----------------------------------------

std::vector<uint8_t> BackgroundLoop()
{
    // Four bars of 16 sixteenths, 1756 samples each (about 94 beats a
    // minute), rendered round a circle so that the end runs into the start.
    const long step = 1756;
    const size_t total = 64 * step;
    Buf out(total, 0.0);
    Noise rnd;
    const double s = double(step) / kRate;

    // A sneaking, tiptoeing bass on the eighths.
    const int bass[32] = {45, 48, 52, 48, 45, 48, 52, 48, 50, 53, 57, 53, 50, 53, 57, 53, 40, 44, 47, 44, 52, 50, 48,
        47, 45, 48, 52, 57, 52, 48, 47, 0};
    for (int i = 0; i < 32; ++i)
        if (bass[i])
            Mix(out, PluckBass(bass[i], 0.55 * 2 * s, 0.16), i * 2 * step, 0.6, true);

    // A marimba motif; 0 is a rest.
    const int lead[64] = {76, 0, 0, 76, 77, 76, 0, 0, 72, 0, 0, 0, 69, 0, 0, 0, 77, 0, 0, 77, 79, 77, 0, 0, 74, 0, 0, 0,
        69, 0, 71, 72, 71, 0, 0, 71, 72, 71, 0, 0, 68, 0, 0, 0, 64, 0, 0, 0, 69, 0, 71, 0, 72, 0, 74, 0, 76, 0, 75, 0,
        76, 0, 0, 0};
    for (int i = 0; i < 64; ++i)
        if (lead[i]) {
            Mix(out, Marimba(lead[i]), i * step, 0.42, true);
            Mix(out, Marimba(lead[i] + 12, 0.12), i * step, 0.10, true);
        }

    // Brushed hats on the off-beat eighths, a tock on 2 and 4, a soft
    // kick on 1 and 3.
    for (int i = 0; i < 64; ++i) {
        if (i % 4 == 2 && i != 62)
            Mix(out, Hat(rnd, 0.02), i * step, 0.12, true);
        if (i % 8 == 4)
            Mix(out, Tock(), i * step, 0.14, true);
        if (i % 8 == 0)
            Mix(out, Timpani(33, rnd, 0.12), i * step, 0.35, true);
    }
    return ToU8(out, 1.5);
}

// ---- 105: the crowd's jeering "ooh" ------------------------------------------

std::vector<uint8_t> CrowdOoh()
{
    const size_t total = 57407;
    Buf out(total, 0.0);
    Noise rnd;
    rnd.s = 0x13579BDu;
    // The vowel "oo": formants (Hz, bandwidth) of a rounded back vowel.
    const double formants[][3] = {{320, 90, 1.0}, {800, 110, 0.55}, {2300, 160, 0.12}};
    auto formantGain = [&](double f) {
        double g = 0;
        for (const auto& fm : formants) {
            const double x = (f - fm[0]) / (fm[1] * 0.5);
            g += fm[2] / (1.0 + x * x);
        }
        return g;
    };
    const int voices = 26;
    for (int v = 0; v < voices; ++v) {
        const bool high = v % 3 == 0;
        const double f0 = high ? rnd.Uniform(190, 260) : rnd.Uniform(95, 150);
        const double onset = rnd.Uniform(0.0, 0.3);
        const double len = rnd.Uniform(2.6, 4.6);
        const double rise = rnd.Uniform(1.35, 1.6); // how far the "ooh" climbs
        const double vibRate = rnd.Uniform(4.5, 6.5), vibPhase = rnd.Uniform(0, 6.28);
        const double gain = rnd.Uniform(0.6, 1.0) / voices;
        std::vector<double> phase(40, 0.0);
        for (size_t i = 0; i < total; ++i) {
            const double t = i * kDt - onset;
            if (t < 0 || t > len)
                continue;
            // Up to the jeer's peak in 0.5 s, then sinking slowly away.
            const double u = t / len;
            const double contour = t < 0.5 ? 1.0 + (rise - 1.0) * std::sin(kPi / 2 * t / 0.5)
                                           : rise - (rise - 0.82) * std::pow((t - 0.5) / (len - 0.5), 0.8);
            const double f = f0 * contour * (1.0 + 0.012 * std::sin(2 * kPi * vibRate * t + vibPhase));
            const double env = std::min(1.0, t / 0.25) * (u < 0.4 ? 1.0 : std::pow((1.0 - u) / 0.6, 1.6))
                * (1.0 + 0.35 * std::exp(-t / 0.7));
            double sample = 0;
            for (int k = 1; k <= 40; ++k) {
                const double fk = f * k;
                if (fk > 4200)
                    break;
                phase[k - 1] += fk * kDt;
                phase[k - 1] -= std::floor(phase[k - 1]);
                sample += std::sin(2 * kPi * phase[k - 1]) * formantGain(fk) / std::pow(k, 0.6);
            }
            out[i] += sample * env * gain;
        }
    }
    // Breath and murmur of the crowd under the voices.
    Biquad bp, lp;
    bp.BandPass(500, 0.8);
    lp.LowPass(1200, 0.7);
    for (size_t i = 0; i < total; ++i) {
        const double t = i * kDt;
        const double env = std::min(1.0, t / 0.3) * std::max(0.0, 1.0 - t / 5.2);
        out[i] += 0.18 * lp(bp(rnd())) * env;
    }
    for (size_t i = total - At(0.3); i < total; ++i)
        out[i] *= double(total - i) / At(0.3);
    return ToU8(out, 1.6);
}

// ---- 106: countdown warning ---------------------------------------------------

std::vector<uint8_t> Countdown()
{
    // "Beep ... boop", silent at both ends so that it loops without a click.
    const size_t total = 12816;
    Buf out(total, 0.0);
    const double beeps[][3] = {{0.0, 84, 0.17}, {0.5, 79, 0.15}};
    for (const auto& bp : beeps) {
        Buf b(At(bp[2] + 0.03));
        Osc o;
        Biquad lp;
        lp.LowPass(3000, 0.7);
        const double f = Midi(bp[1]);
        for (size_t i = 0; i < b.size(); ++i) {
            const double t = i * kDt;
            b[i] = lp(o.Pulse(f, 0.5)) * Adsr(t, bp[2], 0.004, 0.05, 0.7, 0.025);
        }
        Mix(out, b, At(bp[0]), bp[0] == 0 ? 1.0 : 0.8);
    }
    return ToU8(out, 1.3);
}

// ---- 107: game start fanfare -----------------------------------------------------

std::vector<uint8_t> StartFanfare()
{
    const size_t total = 44064;
    Buf out(total, 0.0);
    Noise rnd;
    rnd.s = 0xFACADE1u;
    // Ta-ta-ta TAAM, ta-ta-ta-ta TAAAAM.
    const double call[][3] = {{67, 0.00, 0.11}, {67, 0.15, 0.11}, {67, 0.30, 0.11}, {72, 0.45, 0.36}, {67, 0.90, 0.16},
        {72, 1.10, 0.16}, {76, 1.30, 0.16}, {79, 1.50, 0.16}, {84, 1.72, 1.85}};
    for (const auto& n : call) {
        const bool last = n[1] > 1.7;
        Mix(out, Brass(n[0], n[2], last ? 0.012 : 0.0), At(n[1] + 0.02), 0.55);
    }
    // The band joins in on the last chord.
    for (double n : {60.0, 64.0, 67.0, 48.0})
        Mix(out, Brass(n, 1.85, 0.008), At(1.74), n < 50 ? 0.35 : 0.28);
    Mix(out, Brass(60, 0.36, 0.0), At(0.47), 0.25);
    // A snare roll leading in, timpani, and the crash.
    for (int i = 0; i < 10; ++i)
        Mix(out, Snare(rnd, 0.05), At(0.90 + i * 0.08), 0.18 + 0.03 * i);
    Mix(out, Timpani(43, rnd), At(0.45), 0.6);
    Mix(out, Timpani(36, rnd, 1.0), At(1.72), 0.8);
    Mix(out, Cymbal(rnd, 0.8), At(1.72), 0.45);
    for (size_t i = total - At(0.25); i < total; ++i)
        out[i] *= double(total - i) / At(0.25);
    return ToU8(out, 1.5);
}

} // namespace art
