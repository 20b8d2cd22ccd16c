/*
 * A Platform that forwards every call to the public MemoryPlatform it holds, except that it wraps
 * each stream from open and createUnique in a CountedStream. Each CountedStream raises openStreams
 * when built and pushes mostOpen up with it. It lowers the count exactly once: at its first close,
 * or at destruction if it was never closed. Reads, seeks and raw writes go straight to the inner
 * stream, and a read failure of the inner stream is copied into the wrapper's own state so callers
 * see it.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/memory_platform.h"

/// A MemoryPlatform that counts its open streams, so that a test can see a stream left open
/// and the most streams ever open at once.
class CountingPlatform final : public Platform {
public:
  std::unique_ptr<ByteStream> open(const std::string &name, OpenMode mode) override {
    auto inner = memory.open(name, mode);
    // A failed open returns null before any wrapper is built, so a missing file leaves openStreams
    // unchanged.
    if (!inner) return nullptr;
    return std::make_unique<CountedStream>(std::move(inner), mode, *this);
  }
  std::unique_ptr<ByteStream> createUnique(std::string_view prefix, std::string_view suffix,
                                           std::string &createdName) override {
    auto inner = memory.createUnique(prefix, suffix, createdName);
    if (!inner) return nullptr;
    // The inner stream's mode is not asked for, so every created file is counted as a writeText
    // stream.
    return std::make_unique<CountedStream>(std::move(inner), OpenMode::writeText, *this);
  }
  bool remove(const std::string &name) override { return memory.remove(name); }
  bool sameFile(const std::string &a, const std::string &b) override {
    return memory.sameFile(a, b);
  }
  std::string failureReason() const override { return memory.failureReason(); }
  bool failureWasMissing() const override { return memory.failureWasMissing(); }
  void beginRun() override { memory.beginRun(); }

  // Public so a test can put files in and read outputs back without going through a stream.
  MemoryPlatform memory;
  int openStreams = 0;
  // The high-water mark: it only moves up, so it still shows the peak after every stream is
  // closed.
  int mostOpen = 0;

protected:
  void standardOutput(std::string_view text) override { memory.console(text); }
  void standardError(std::string_view text) override { memory.errorConsole(text); }

private:
  class CountedStream final : public ByteStream {
  public:
    CountedStream(std::unique_ptr<ByteStream> inner, OpenMode mode, CountingPlatform &owner)
        : ByteStream(mode), inner_(std::move(inner)), owner_(owner) {
      ++owner_.openStreams;
      // For example, opening three streams and then closing one leaves openStreams at 2 and
      // mostOpen at 3.
      if (owner_.openStreams > owner_.mostOpen) owner_.mostOpen = owner_.openStreams;
    }
    // Destroyed without a close, the inner stream is destroyed unclosed too, so that an
    // unfinished output is dropped as it would be without the count.
    ~CountedStream() override {
      if (!closed_) --owner_.openStreams;
    }

    int getByte() override { return passReadFailure(inner_->getByte()); }
    std::size_t read(void *dst, std::size_t n) override {
      return passReadFailure(inner_->read(dst, n));
    }
    bool seek(std::int64_t offset, SeekFrom from) override { return inner_->seek(offset, from); }
    std::int64_t tell() override { return inner_->tell(); }
    // closed_ keeps a second close from lowering the count again, but every call still closes the
    // inner stream.
    bool close() override {
      if (!closed_) {
        closed_ = true;
        --owner_.openStreams;
      }
      // The result is false if either the inner close fails or this wrapper has recorded a write
      // failure of its own.
      return inner_->close() && !writeFailed();
    }
    bool rewindForReading() override { return inner_->rewindForReading(); }
    std::string writeFailureReason() const override { return inner_->writeFailureReason(); }

  protected:
    std::size_t writeBytes(const void *src, std::size_t n) override {
      return inner_->writeRaw(src, n);
    }

  private:
    template <typename T> T passReadFailure(T result) {
      // Only the first inner failure is copied, so a later failure never overwrites the one
      // already recorded.
      if (inner_->readFailed() && !readFailed()) setReadFailure(inner_->readFailure());
      return result;
    }

    std::unique_ptr<ByteStream> inner_;
    CountingPlatform &owner_;
    bool closed_ = false;
  };
};
