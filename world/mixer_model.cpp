/*
 * Follows SDL_mixer's channels on sample frames instead of playing them: play picks a channel,
 * marks when it falls silent in busy_until_ and queues a Play command, and volume queues a Volume
 * command and returns the level before. Loaded chunks are copied once into shared Sounds that
 * commands hold, so each command carries the bytes it needs to be mixed.
 */
#include "mixer_model.h"

#include <algorithm>

MixerModel::MixerModel(int channels)
    : busy_until_(static_cast<size_t>(std::max(channels, 0)), 0),
      volumes_(static_cast<size_t>(std::max(channels, 0)), MIX_MAX_VOLUME) {}

// Looked up by the chunk's address, so a chunk played again reuses its first copy.
std::shared_ptr<const Sound> MixerModel::sound_of(const Mix_Chunk *chunk) {
    for (const auto &[known, sound] : sounds_)
        if (known == chunk)
            return sound;
    auto sound = std::make_shared<Sound>();
    if (chunk->abuf && chunk->alen)
        sound->bytes.assign(chunk->abuf, chunk->abuf + chunk->alen);
    sound->volume = chunk->volume;
    sounds_.emplace_back(chunk, sound);
    return sound;
}

int MixerModel::play(std::uint64_t sample, int channel, const Mix_Chunk *chunk, int loops, int ticks) {
    // SDL_mixer refuses a missing chunk and one that ends inside a sample frame.
    if (!chunk || chunk->alen % kBytesPerFrame != 0)
        return -1;
    const int channels = static_cast<int>(busy_until_.size());
    if (channel == -1) {
        int free = 0;
        // A channel is busy while its end lies after `sample`; with 0 channels this returns -1.
        while (free < channels && busy_until_[free] > sample)
            free++;
        if (free == channels)
            return -1;
        channel = free;
    }
    // A channel number the mixer doesn't have comes back unchanged and plays nothing.
    if (channel < 0 || channel >= channels)
        return channel;

    std::shared_ptr<const Sound> sound = sound_of(chunk);
    std::uint64_t frames = sound->frames();
    // A chunk of 1000 frames with loops 2 lasts 3000 frames; an empty one lasts 0, so it never
    // holds its channel.
    std::uint64_t length = frames == 0 ? 0 : loops < 0 ? kForever : frames * (static_cast<std::uint64_t>(loops) + 1);
    if (ticks >= 0)
        length = std::min(length, SampleAt(static_cast<std::uint64_t>(ticks)));
    busy_until_[channel] = saturating_add(sample, length);
    commands_.push_back({MixCommand::Play, sample, channel, sound, length, 0});
    return channel;
}

int MixerModel::volume(std::uint64_t sample, int channel, int volume) {
    const int channels = static_cast<int>(busy_until_.size());
    if (channel == -1) {
        // Every channel in turn; the answer is their average before.
        int sum = 0;
        for (int i = 0; i < channels; i++)
            sum += this->volume(sample, i, volume);
        // Integer average: befores 128 and 64 give 96.
        return channels > 0 ? sum / channels : 0;
    }
    if (channel < 0 || channel >= channels)
        return 0;
    int before = volumes_[channel];
    // A negative volume only asks, and queues nothing.
    if (volume >= 0) {
        volumes_[channel] = std::min(volume, MIX_MAX_VOLUME);
        commands_.push_back({MixCommand::Volume, sample, channel, nullptr, 0, volumes_[channel]});
    }
    return before;
}
