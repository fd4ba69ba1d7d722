// SPDX-License-Identifier: MIT
// A libFuzzer target for the plan reader, in CSV or in JSON (FUZZ_PLAN_JSON): any text is read
// or refused without a fault, and a plan that is read is written again and reads back as the
// same rows.
#include "plan/planfile.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
bool sameRows(const Plan &a, const Plan &b)
{
    if (a.rows.size() != b.rows.size() || a.target != b.target)
        return false;
    for (size_t i = 0; i < a.rows.size(); ++i) {
        const PlanRow &x = a.rows[i], &y = b.rows[i];
        if (x.folder != y.folder || x.tree != y.tree || x.name != y.name || x.newName != y.newName
            || x.identity != y.identity)
            return false;
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The text is the fuzzer's own buffer, exactly its size: a read past its end is caught.
    std::string_view text(reinterpret_cast<const char *>(data), size);
#if FUZZ_PLAN_JSON
    if (text.empty() || text[0] != '[')
        return -1; // not in this target's format
#else
    if (!text.empty() && text.find_first_not_of(" \t\r\n") != std::string_view::npos
        && text[text.find_first_not_of(" \t\r\n")] == '[')
        return -1;
#endif
    std::string error;
    const std::optional<Plan> plan = readPlan(text, &error);
    if (!plan) {
        if (error.empty())
            std::abort(); // a refusal always says why
        return 0;
    }
    if (plan->journal || plan->rows.empty())
        return 0;
    // Written again, in both formats, it reads back as the same rows.
    for (PlanFormat format : {PlanFormat::Csv, PlanFormat::Json}) {
        std::string written;
        appendPlanRows(written, plan->rows, plan->target, format);
        std::string whole;
        writePlanText({written}, format, [&](std::string_view part) {
            whole += part;
            return true;
        });
        const std::optional<Plan> again = readPlan(whole, &error);
        if (!again || !sameRows(*plan, *again))
            std::abort();
    }
    return 0;
}
