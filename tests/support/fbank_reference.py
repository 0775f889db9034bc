#!/usr/bin/python3
"""Independent reference for the filterbank features: a plain numpy
implementation (double precision, numpy's FFT) of the Kaldi-style log-mel
front end the CTC scorer uses. It writes a small golden file with the input
signal and the expected features, which the C++ test compares against.

  fbank_reference.py OUT.json

The signal is deterministic: a tone whose frequency and loudness change from
frame to frame, over a low hum, noise and a DC offset, 1,360 samples long
(7 frames; the last 80 samples do not fill a frame and are dropped).
"""
import json
import sys

import numpy as np

SAMPLE_RATE = 16000.0
FRAME_LENGTH = 400
FRAME_SHIFT = 160
FFT_SIZE = 512
NUM_BINS = 80
LOW_FREQ = 20.0
HIGH_FREQ = 0.0
PREEMPH = 0.97
FLOOR = 1.1920929e-7


def mel(f):
    return 1127.0 * np.log(1.0 + f / 700.0)


def filterbank():
    high = SAMPLE_RATE / 2 + HIGH_FREQ if HIGH_FREQ <= 0 else HIGH_FREQ
    mel_low, mel_high = mel(LOW_FREQ), mel(high)
    delta = (mel_high - mel_low) / (NUM_BINS + 1)
    bins = np.arange(FFT_SIZE // 2)
    m = mel(bins * SAMPLE_RATE / FFT_SIZE)
    bank = np.zeros((NUM_BINS, FFT_SIZE // 2))
    for k in range(NUM_BINS):
        left = mel_low + k * delta
        center, right = left + delta, left + 2 * delta
        inside = (m > left) & (m < right)
        rising = (m - left) / (center - left)
        falling = (right - m) / (right - center)
        bank[k] = np.where(inside, np.where(m <= center, rising, falling), 0.0)
    return bank


def povey_window():
    i = np.arange(FRAME_LENGTH)
    return (0.5 - 0.5 * np.cos(2 * np.pi * i / (FRAME_LENGTH - 1))) ** 0.85


def fbank(samples):
    samples = np.asarray(samples, dtype=np.float64)
    if len(samples) < FRAME_LENGTH:
        return np.zeros((0, NUM_BINS))
    frames = (len(samples) - FRAME_LENGTH) // FRAME_SHIFT + 1
    bank, window = filterbank(), povey_window()
    out = np.empty((frames, NUM_BINS))
    for t in range(frames):
        x = samples[t * FRAME_SHIFT:t * FRAME_SHIFT + FRAME_LENGTH] * 32768.0
        x = x - x.mean()
        x = np.concatenate(([x[0] - PREEMPH * x[0]], x[1:] - PREEMPH * x[:-1]))
        x = x * window
        spectrum = np.fft.rfft(x, n=FFT_SIZE)[:FFT_SIZE // 2]
        power = np.abs(spectrum) ** 2
        energy = bank @ power
        out[t] = np.where(energy > FLOOR, np.log(np.maximum(energy, FLOOR)), np.log(FLOOR))
    return out


def signal():
    n = 1360
    # Frequency glides from 300 Hz to 3 kHz and loudness rises over a low
    # hum; noise from a fixed generator keeps every band well above the
    # floor, so that single-precision rounding stays far below the
    # tolerance of the comparison.
    freq = 300.0 + 2700.0 * np.arange(n) / n
    phase = 2 * np.pi * np.cumsum(freq) / SAMPLE_RATE
    tone = (0.05 + 0.2 * np.arange(n) / n) * np.sin(phase)
    hum = 0.15 * np.sin(2 * np.pi * 110.0 * np.arange(n) / SAMPLE_RATE)
    noise = np.random.default_rng(20240607).uniform(-0.15, 0.15, n)
    return (tone + hum + noise + 0.1).astype(np.float32)


def main():
    samples = signal()
    features = fbank(samples.astype(np.float64))
    doc = {
        "samples": [float(s) for s in samples],
        "frames": int(features.shape[0]),
        "bins": NUM_BINS,
        "features": [round(float(v), 6) for v in features.reshape(-1)],
    }
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        json.dump(doc, f, separators=(",", ":"))
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
