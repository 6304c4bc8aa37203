#include "llm/QwenModel.h"

namespace vesmar::llm {

void QwenContext::products(const float* x, std::int64_t count, std::initializer_list<ProductTarget> targets)
{
    const auto level = engines::bestCpuLevel();
    const bool batched = count >= 4 && integerProducts_ && engines::hasSimdKernels(level);
    std::vector<const ProductTarget*> integer;
    for (const auto& t : targets) {
        if (batched && engines::hasKQuantGemm(t.matrix->tensor->type) && t.matrix->columns % 256 == 0)
            integer.push_back(&t);
        else
            product(*t.matrix, x, count, t.y, t.ldy);
    }
    if (integer.empty())
        return;
    const std::int64_t k = integer.front()->matrix->columns;
    engines::resizeQ8Batch(batch_, count, k);
    pool_.parallelFor(count, 4, [&](std::int64_t r0, std::int64_t r1, int) {
        engines::quantizeQ8BatchRows(x, k, r0, r1, batch_);
    });
    // One work item per panel of weight rows, over all the matrices: each is unpacked once and
    // multiplied with every row of the batch.
    struct Item {
        const ProductTarget* target;
        std::int64_t firstRow;
    };
    std::vector<Item> items;
    for (const auto* t : integer)
        for (std::int64_t r = 0; r < t->matrix->rows; r += engines::kQuantPanelRows)
            items.push_back({t, r});
    panels_.resize(static_cast<std::size_t>(pool_.threadCount()));
    pool_.parallelFor(static_cast<std::int64_t>(items.size()), 1, [&](std::int64_t i0, std::int64_t i1, int thread) {
        auto& panel = panels_[static_cast<std::size_t>(thread)];
        for (std::int64_t i = i0; i < i1; ++i) {
            const Item& item = items[static_cast<std::size_t>(i)];
            const Matrix& m = *item.target->matrix;
            const GgufTensor& t = *m.tensor;
            panel.resize(engines::kQuantPanelBytes(t.type, k));
            engines::packKQuantPanel(level, t.type, t.row(0), t.rowBytes(), m.rows, item.firstRow, k, panel.data());
            engines::multiplyKQuantPanel(level, t.type, panel.data(), batch_, m.rows, item.firstRow, item.target->y,
                                         item.target->ldy);
        }
    });
}

void QwenContext::eachToken(std::int64_t count, const std::function<void(std::int64_t, std::int64_t)>& body)
{
    if (count < 4) {
        body(0, count);
        return;
    }
    pool_.parallelFor(count, 4, [&](std::int64_t i0, std::int64_t i1, int) { body(i0, i1); });
}

} // namespace vesmar::llm
