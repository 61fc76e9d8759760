/*
 * Forwards reads, writes and calls to one main window, adding no logic of its own. Fields come
 * back as references, so a test can set up a state, run one step of the game and look at the
 * result in the same object. The generator is wrapped instead, so that its seed can be read
 * without disturbing it.
 */
#pragma once
// The tests' window into the main window: references to its private state
// and calls of its private member functions, so tests drive the game through
// the window's own code.
#include "main/QuandelMain.h"
#include "support/platform_state.h"

struct PelmarProbe {
    // A reference, not a copy: the form must outlive the probe. Making a probe costs next to
    // nothing, so a temporary for a single call will do, as in TestForm's constructor.
    TPelmarForm& f;

// Makes an accessor named after the field: PELMAR_FIELD(TargetX) gives auto& TargetX() { return
// f.TargetX; }, so assigning to TargetX() changes the form itself. A field renamed in the form
// must be renamed here, or the build stops.
#define PELMAR_FIELD(name) \
    auto& name() { return f.name; }
    PELMAR_FIELD(ViewBitmap)
    PELMAR_FIELD(FrameBitmap)
    PELMAR_FIELD(GalleryBitmap)
    PELMAR_FIELD(TargetRightBitmap)
    PELMAR_FIELD(TargetLeftBitmap)
    PELMAR_FIELD(ThrowerMirrorBitmap)
    PELMAR_FIELD(HandsMirrorBitmap)
    PELMAR_FIELD(GlowBitmap)
    PELMAR_FIELD(SeatRowBitmap)
    PELMAR_FIELD(SplatBitmaps)
    PELMAR_FIELD(Bombs)
    PELMAR_FIELD(TargetX)
    PELMAR_FIELD(TargetY)
    PELMAR_FIELD(ThrowerX)
    PELMAR_FIELD(AimX)
    PELMAR_FIELD(ThrowerDir)
    PELMAR_FIELD(ThrowerStep)
    PELMAR_FIELD(TargetSpeed)
    PELMAR_FIELD(TargetRow)
    PELMAR_FIELD(LastFrameTick)
    PELMAR_FIELD(Armed)
    PELMAR_FIELD(LastThrowTick)
    PELMAR_FIELD(ScoreValue)
    PELMAR_FIELD(HitCount)
    PELMAR_FIELD(GameStartTick)
    PELMAR_FIELD(Sounds)
    PELMAR_FIELD(WaveBuffers)
    PELMAR_FIELD(WaveFormat)
    PELMAR_FIELD(WaveOut)
    PELMAR_FIELD(NextBuffer)
    PELMAR_FIELD(Channels)
    PELMAR_FIELD(SoundReady)
    PELMAR_FIELD(Playing)
    PELMAR_FIELD(HitAlternate)
    PELMAR_FIELD(m_cursorScale)
#undef PELMAR_FIELD

    // The one generator: seeded, drawn from, copied, and its seed read off
    // its draws (SeedOf).
    struct Generator {
        // Refers to the form's generator, so Randomize and Random here shift the sequence the game
        // draws from next.
        platform::TRandom& r;
        void Randomize(std::uint32_t seed) { r.Randomize(seed); }
        std::int32_t Random(std::int32_t n) { return r.Random(n); }
        // SeedOf takes its generator by value, so its three draws leave the game's sequence where
        // it was.
        std::uint32_t Seed() const { return SeedOf(r); }
        // Hands out a copy, with which a test can work out coming draws ahead of the game.
        operator platform::TRandom() const { return r; }
    };
    // Returned by value, but the reference inside still leads to the form's generator, so a
    // temporary works.
    Generator m_random() { return {f.m_random}; }

    void LoadSound(int id) { f.LoadSound(id); }
    void LoadSoundBank() { f.LoadSoundBank(); }
    void StopChannel(int c) { f.StopChannel(c); }
    // The channel is narrowed to eight bits on the way in: 256 arrives as 0.
    void PlaySound(int s, std::uint8_t c) { f.PlaySound(s, c); }
    void StopAllChannels() { f.StopAllChannels(); }
    void CloseAudio() { f.CloseAudio(); }
    void OpenAudio() { f.OpenAudio(); }
    void FinishStartup() { f.FinishStartup(); }
    void UpdateHeader() { f.UpdateHeader(); }
    void StartGame() { f.StartGame(); }
    void ShowGameOver() { f.ShowGameOver(); }
    QRect BlitKeyed(const platform::TBitmap& s, platform::TBitmap& d, int x, int y, std::uint8_t o, platform::TColor k)
    {
        return f.BlitKeyed(s, d, x, y, o, k);
    }
    QRect BlitKeyedRect(const platform::TBitmap& s, platform::TBitmap& d, QRect r, int x, int y, std::uint8_t o,
        platform::TColor k)
    {
        return f.BlitKeyedRect(s, d, r, x, y, o, k);
    }
    QRect DrawBomb(platform::TBitmap& d, int x, int y, int frame) { return f.DrawBomb(d, x, y, frame); }
    void BlendAlphaOntoOpaque(const platform::TBitmap& s, platform::TBitmap& d, QRect r, int x, int y,
        platform::TColor k)
    {
        f.BlendAlphaOntoOpaque(s, d, r, x, y, k);
    }
    void MaskOpaque(const platform::TBitmap& s, platform::TBitmap& d, QRect r, int x, int y, platform::TColor k)
    {
        f.MaskOpaque(s, d, r, x, y, k);
    }
    void ResetMask(platform::TBitmap& b) { f.ResetMask(b); }
    void BlendAlphaMasked(const platform::TBitmap& s, platform::TBitmap& d, QRect r, int x, int y, platform::TColor k)
    {
        f.BlendAlphaMasked(s, d, r, x, y, k);
    }
    // Passes the form's own generator, so seeding through m_random() beforehand sets the state
    // this starts from.
    void BuildSplatBitmaps() { f.BuildSplatBitmaps(f.m_random); }
    void BuildGlowBitmap() { f.BuildGlowBitmap(); }
    void ConvertPictures() { f.ConvertPictures(); }
    void BuildHandsMirror() { f.BuildHandsMirror(); }
    void FillSeatRow() { f.FillSeatRow(); }
    void DrawBlueFade() { f.DrawBlueFade(); }
    void BuildThrowerMirror() { f.BuildThrowerMirror(); }
    // The test supplies the painter, so it can paint into an image of its own.
    void PaintView(QPainter& canvas, const QRegion& area) { f.PaintView(canvas, area); }
    void ResetScene() { f.ResetScene(); }
    void RenderFrame() { f.RenderFrame(); }
    QRegion BombPass() { return f.BombPass(); }
    void ResolveHit(int x, int y) { f.ResolveHit(x, y); }
    // Goes through the form's own Random, while m_random().Random draws straight from the
    // generator.
    std::int32_t Random(std::int32_t n) { return f.Random(n); }
};
