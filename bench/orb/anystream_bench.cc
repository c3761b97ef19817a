// The Any cursor against omniORB's static marshalling of the same values:
// a 10 MB sequence<octet> and a sequence<long> of 1 M elements.
#include "orb/anystream.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using tessarin::orb::AnyReader;
using tessarin::orb::AnyWriter;

constexpr CORBA::ULong kOctets = 10 * 1024 * 1024;
constexpr CORBA::ULong kLongs = 1024 * 1024;

// Built once, on first use, and shared by the writers, so the cursor and the static code marshal
// identical bytes.
const std::string &octetData()
{
    static const std::string data = [] {
        std::string d(kOctets, '\0');
        // The cast keeps the low 8 bits: i = 1 gives 31, and i = 9 gives 279 - 256 = 23.
        for (CORBA::ULong i = 0; i < kOctets; ++i)
            d[i] = static_cast<char>(i * 31);
        return d;
    }();
    return data;
}

// The cursor protocol is begin with the element count, then that many elements, then end. Here the
// elements go in as one block.
void writeOctets(CORBA::Any &any)
{
    AnyWriter out(any, CORBA::_tc_OctetSeq);
    out.seq_put_begin(kOctets);
    out.put_octets(octetData().data(), kOctets);
    out.seq_put_end();
}

// One put per element, so this carries the per-call cost of the cursor that put_longs avoids.
void writeLongs(CORBA::Any &any)
{
    AnyWriter out(any, CORBA::_tc_LongSeq);
    out.seq_put_begin(kLongs);
    for (CORBA::ULong i = 0; i < kLongs; ++i)
        out.put(static_cast<CORBA::Long>(i));
    out.seq_put_end();
}

CORBA::OctetSeq staticOctets()
{
    CORBA::OctetSeq seq(kOctets);
    // The constructor only reserves room. The length has to be set before the buffer is filled, or
    // the sequence would still count as empty.
    seq.length(kOctets);
    octetData().copy(reinterpret_cast<char *>(seq.get_buffer()), kOctets);
    return seq;
}

CORBA::LongSeq staticLongs()
{
    CORBA::LongSeq seq(kLongs);
    seq.length(kLongs);
    for (CORBA::ULong i = 0; i < kLongs; ++i)
        seq[i] = static_cast<CORBA::Long>(i);
    return seq;
}

// A fresh Any per iteration puts its allocation and release into the time, like the fresh stream
// in StaticWriteOctets.
void CursorWriteOctets(benchmark::State &state)
{
    for (auto _ : state) {
        CORBA::Any any;
        writeOctets(any);
        benchmark::DoNotOptimize(any);
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void CursorReadOctets(benchmark::State &state)
{
    CORBA::Any any;
    writeOctets(any);
    // Sized once for the whole sequence. The count read back from the Any is the kOctets that
    // writeOctets put there, so the block fits.
    std::string buf(kOctets, '\0');
    for (auto _ : state) {
        // A new reader starts at the first element again, so one Any serves all iterations.
        AnyReader in(any);
        CORBA::ULong n = 0;
        in.seq_get_begin(n);
        in.get_octets(&buf[0], n);
        in.seq_get_end();
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void StaticWriteOctets(benchmark::State &state)
{
    const CORBA::OctetSeq seq = staticOctets();
    for (auto _ : state) {
        // Marshals into memory only, with no request sent. The stream starts empty each time, so
        // growing its buffer is part of the cost.
        cdrMemoryStream stream;
        seq >>= stream;
        benchmark::DoNotOptimize(stream.bufPtr());
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void StaticReadOctets(benchmark::State &state)
{
    cdrMemoryStream stream;
    staticOctets() >>= stream;
    for (auto _ : state) {
        // Moves the read position back to the start, so the data marshalled once before the loop
        // can be decoded again. The sequence is new each time, so its allocation counts.
        stream.rewindInputPtr();
        CORBA::OctetSeq seq;
        seq <<= stream;
        benchmark::DoNotOptimize(seq.get_buffer());
    }
    state.SetBytesProcessed(state.iterations() * kOctets);
}

void CursorWriteLongs(benchmark::State &state)
{
    for (auto _ : state) {
        CORBA::Any any;
        writeLongs(any);
        benchmark::DoNotOptimize(any);
    }
    state.SetItemsProcessed(state.iterations() * kLongs);
}

// The counterpart of CursorWriteLongs: the same elements handed over in one put_longs, from a
// sequence filled before the loop.
void CursorWriteLongsBulk(benchmark::State &state)
{
    const CORBA::LongSeq seq = staticLongs();
    for (auto _ : state) {
        CORBA::Any any;
        AnyWriter out(any, CORBA::_tc_LongSeq);
        out.seq_put_begin(kLongs);
        out.put_longs(seq.get_buffer(), kLongs);
        out.seq_put_end();
        benchmark::DoNotOptimize(any);
    }
    state.SetItemsProcessed(state.iterations() * kLongs);
}

void CursorReadLongsBulk(benchmark::State &state)
{
    CORBA::Any any;
    writeLongs(any);
    // Allocated outside the loop, unlike the sequence in StaticReadLongs, which is made anew in
    // each iteration.
    std::vector<CORBA::Long> buf(kLongs);
    for (auto _ : state) {
        AnyReader in(any);
        CORBA::ULong n = 0;
        in.seq_get_begin(n);
        in.get_longs(buf.data(), n);
        in.seq_get_end();
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * kLongs);
}

void CursorReadLongs(benchmark::State &state)
{
    CORBA::Any any;
    writeLongs(any);
    for (auto _ : state) {
        AnyReader in(any);
        CORBA::ULong n = 0;
        in.seq_get_begin(n);
        CORBA::Long sum = 0;
        // Reads element by element, so the difference from CursorReadLongsBulk is the cost of a
        // million separate get calls.
        for (CORBA::ULong i = 0; i < n; ++i) {
            CORBA::Long v;
            in.get(v);
            sum += v;
        }
        in.seq_get_end();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kLongs);
}

// The baseline for both cursor writers of longs. The source sequence is filled before the loop, so
// only marshalling is timed.
void StaticWriteLongs(benchmark::State &state)
{
    const CORBA::LongSeq seq = staticLongs();
    for (auto _ : state) {
        cdrMemoryStream stream;
        seq >>= stream;
        benchmark::DoNotOptimize(stream.bufPtr());
    }
    state.SetItemsProcessed(state.iterations() * kLongs);
}

void StaticReadLongs(benchmark::State &state)
{
    cdrMemoryStream stream;
    staticLongs() >>= stream;
    for (auto _ : state) {
        stream.rewindInputPtr();
        CORBA::LongSeq seq;
        seq <<= stream;
        benchmark::DoNotOptimize(seq.get_buffer());
    }
    state.SetItemsProcessed(state.iterations() * kLongs);
}

} // namespace

// Each cursor benchmark is registered next to its static counterpart, so that the two appear close
// together in the output.
BENCHMARK(CursorWriteOctets)->Unit(benchmark::kMillisecond);
BENCHMARK(StaticWriteOctets)->Unit(benchmark::kMillisecond);
BENCHMARK(CursorReadOctets)->Unit(benchmark::kMillisecond);
BENCHMARK(StaticReadOctets)->Unit(benchmark::kMillisecond);
BENCHMARK(CursorWriteLongs)->Unit(benchmark::kMillisecond);
BENCHMARK(CursorWriteLongsBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(StaticWriteLongs)->Unit(benchmark::kMillisecond);
BENCHMARK(CursorReadLongs)->Unit(benchmark::kMillisecond);
BENCHMARK(CursorReadLongsBulk)->Unit(benchmark::kMillisecond);
BENCHMARK(StaticReadLongs)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // TypeCodes of the standard sequences need the ORB's dynamic library up.
    CORBA::ORB_var orb = CORBA::ORB_init(argc, argv, "omniORB4");
    // Comes after ORB_init, which has by then taken its own -ORB options out of argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Last, because the benchmarks use the ORB's TypeCodes up to the end of their run.
    orb->destroy();
    return 0;
}
