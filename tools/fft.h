#pragma once
// The one FFT of the tools: the section equaliser of make_music and the spectrogram of
// make_soundtrack_picture both read spectra through it, so they round alike.
#include <complex>
#include <vector>

namespace synth {

// In-place radix-2 transform, forward (e^-i); the size must be a power of two.
void fft(std::vector<std::complex<double>>& a);

}  // namespace synth
