#pragma once
// The game's art, drawn with QPainter and synthesised from note lists.
#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace art {

// ---- keying -------------------------------------------------------------
// Turns a picture drawn on transparency into one on the pure-red key:
// pixels below half coverage become exactly (255, 0, 0), all others become
// fully opaque in their own colour; a figure colour that came too close to
// the key is pulled away from it. `nudged` counts those pulls.
QImage KeyOnRed(const QImage& drawn, int* nudged = nullptr);
bool IsNearKey(QRgb c); // true for colours that could be mistaken for the key
QImage Opaque(const QImage& drawn);

// ---- scene pictures ------------------------------------------------------
QImage Seat();       // 60 x 86, tiles seamlessly
QImage Quandel();    // 150 x 160, keyed
QImage Snelk();      // 150 x 183, keyed, hands empty
QImage SnelkArmed(); // the same with the bomb in his hands, keyed
QImage ConHands();   // 53 x 21, opaque crop of SnelkArmed at (47, 154)
QImage ConAnim();    // 416 x 23, eight cells, keyed

// ---- header, cursors, icon --------------------------------------------
QImage MenuButton();                           // 83 x 72
QImage PlayButton();                           // 65 x 72
QImage HeaderRamp();                           // 10 x 40
QImage Cursor(bool pointsLeft, int size = 32); // size x size, two colours on transparency
QImage Icon(int size);                         // the target's face

// ---- a look at the scene, as the game composes it ----------------------
QImage ScenePreview();

// ---- sounds: unsigned 8-bit mono at 11025 samples/s ---------------------
constexpr int kRate = 11025;
std::vector<uint8_t> AboutTune();      // 101
std::vector<uint8_t> GameOverJingle(); // 102
std::vector<uint8_t> Splat();          // 103
std::vector<uint8_t> BackgroundLoop(); // 104
std::vector<uint8_t> CrowdOoh();       // 105
std::vector<uint8_t> Countdown();      // 106
std::vector<uint8_t> StartFanfare();   // 107

} // namespace art
