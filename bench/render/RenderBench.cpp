// Saving and previews against their baselines, measured in one run:
//   - writing a drawing of 5,000 entities as .dwg against reading the same file back;
//   - the preview picture of that drawing against only filling a bitmap of its size.
// Reported as times per iteration; compare the pairs (README.md beside this file).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "platform/dwgdb/DwgReader.h"
#include "platform/dwgdb/DwgWriter.h"
#include "platform/dwgdb/DwgWriterBuild.h"
#include "platform/win/Raster.h"

namespace {

std::unique_ptr<AcDbDatabase> Drawing() {
    dwg::DrawingBuilder b;
    b.Layer("A", 1);
    b.SetLayer("A");
    for (int i = 0; i < 1000; ++i) {
        const double x = (i % 40) * 10.0, y = (i / 40) * 10.0;
        b.Line(x, y, x + 8, y);
        b.Circle(x + 4, y + 4, 3);
        b.Arc(x + 4, y + 4, 2, 0, 180);
        b.Polyline({{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}}, true, {0, 0.4, 0, 0});
        b.Text(x, y + 1, 1.5, "P" + std::to_string(i));
    }
    return b.Release();
}

AcDbDatabase& Shared() {
    static std::unique_ptr<AcDbDatabase> db = Drawing();
    return *db;
}

void BM_WriteDwg(benchmark::State& state) {
    AcDbDatabase& db = Shared();
    dwg::DwgWriteOptions o;
    o.preview = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(dwg::WriteDwgData(db, o));
}
BENCHMARK(BM_WriteDwg)->Unit(benchmark::kMillisecond);

void BM_ReadDwgBack(benchmark::State& state) {
    dwg::DwgWriteOptions o;
    o.preview = false;
    const std::vector<uint8_t> bytes = dwg::WriteDwgData(Shared(), o);
    for (auto _ : state) {
        AcDbDatabase db(false);
        dwg::ReadDwgData(bytes, "bench.dwg", db);
        db.loadAllEntities();
        benchmark::DoNotOptimize(db.objectCount());
    }
}
BENCHMARK(BM_ReadDwgBack)->Unit(benchmark::kMillisecond);

void BM_PreviewPicture(benchmark::State& state) {
    AcDbDatabase& db = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(dwg::RenderPreviewDib(db, 180, 120));
}
BENCHMARK(BM_PreviewPicture)->Unit(benchmark::kMillisecond);

void BM_FillBitmapOnly(benchmark::State& state) {
    for (auto _ : state) {
        win::Bitmap bmp(180, 120);
        win::RasterDC dc(bmp);
        dc.FillRect(0, 0, 180, 120, win::BLACK_BRUSH);
        benchmark::DoNotOptimize(bmp.Pixels().data());
    }
}
BENCHMARK(BM_FillBitmapOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
