/*
 * Works out the order in which payment rows should appear when sorted by one column, without
 * moving the rows. Every cell is first reduced to a 64-bit integer key, with names replaced by
 * their collation rank, so one integer sort serves all columns. Null cells and empty names are set
 * aside and placed before the rest when ascending, after it when descending. Ties keep their
 * present row order in both directions. The result lists row indices in the form
 * PaymentRows::reorder() takes.
 */
#include "payments/paymentsort.h"

#include <QCollator>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace sorvanti::payments {

namespace {

struct Keyed
{
    std::int64_t key;
    int row;
};

// NOME's keys: the rank of each stored text among all of them by the
// collator. Names repeat a lot (a client's payments share one stored text),
// so each text is collated once, through its sort key.
class NameRanks final
{
public:
    NameRanks(const PaymentRows& rows, const QCollator& collator)
    {
        QList<std::uint32_t> ids;
        // Offset 0 is a valid id, so a separate flag tells whether there is a previous one.
        // Skipping runs of the same id saves a hash lookup per row.
        std::uint32_t last = 0;
        bool haveLast = false;
        for (int row = 0; row < rows.rowCount(); ++row) {
            if (rows.isNull(row, Nome))
                continue;
            const std::uint32_t id = rows.nameId(row);
            if (haveLast && id == last)
                continue;
            last = id;
            haveLast = true;
            if (!m_rank.contains(id)) {
                // Every id starts as empty; texts that are not empty get their rank below, and the
                // others keep this mark.
                m_rank.insert(id, kEmpty);
                ids.push_back(id);
            }
        }
        struct Text
        {
            QCollatorSortKey key;
            std::uint32_t id;
        };
        std::vector<Text> texts;
        texts.reserve(std::size_t(ids.size()));
        for (const std::uint32_t id : ids) {
            const QString text = rows.nameText(id);
            if (!text.isEmpty())
                texts.push_back({collator.sortKey(text), id});
        }
        std::sort(texts.begin(), texts.end(), [](const Text& a, const Text& b) { return a.key.compare(b.key) < 0; });
        std::int64_t rank = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The rank rises only when the sort key changes, so different ids whose texts collate
            // as equal share a rank and tie. Three sorted texts of which the first two are equal
            // get 0, 0 and 1.
            if (i > 0 && texts[i - 1].key.compare(texts[i].key) != 0)
                ++rank;
            m_rank[texts[i].id] = rank;
        }
    }

    /// kEmpty for an empty text.
    std::int64_t rankOf(std::uint32_t id)
    {
        // Remembers the last answer, since neighbouring rows often share one stored text.
        if (id != m_lastId || !m_haveLast) {
            m_lastId = id;
            m_haveLast = true;
            m_lastRank = m_rank.value(id, kEmpty);
        }
        return m_lastRank;
    }

    // Ranks start at 0, so -1 cannot collide with one.
    static constexpr std::int64_t kEmpty = -1;

private:
    QHash<std::uint32_t, std::int64_t> m_rank;
    std::uint32_t m_lastId = 0;
    std::int64_t m_lastRank = kEmpty;
    bool m_haveLast = false;
};

} // namespace

std::vector<int> sortedOrder(const PaymentRows& rows, int field, Qt::SortOrder order, const QCollator& collator,
                             int fixedRow)
{
    const int count = rows.rowCount();
    std::vector<Keyed> keyed;
    keyed.reserve(std::size_t(count));
    std::vector<int> empty;
    std::optional<NameRanks> names;
    if (field == Nome)
        names.emplace(rows, collator);
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (int row = 0; row < count; ++row) {
        // Left out of the sort and put back at its own index at the end.
        if (row == fixedRow)
            continue;
        // Tested before any key is read, because neither nameId() nor orderKey() means anything
        // for a null cell.
        if (rows.isNull(row, field)) {
            empty.push_back(row);
            continue;
        }
        const std::int64_t key = names ? names->rankOf(rows.nameId(row)) : rows.orderKey(row, field);
        if (names && key == NameRanks::kEmpty) {
            empty.push_back(row);
            continue;
        }
        keyed.push_back({key, row});
        lowest = std::min(lowest, key);
        highest = std::max(highest, key);
    }
    const bool ascending = order == Qt::AscendingOrder;
    // Keys within 32 bits of each other go with their row into one number,
    // which orders ties by row as a stable sort would, and sorts faster.
    if (!keyed.empty() && std::uint64_t(highest) - std::uint64_t(lowest) <= 0xFFFFFFFFu) {
        std::vector<std::uint64_t> packed;
        packed.reserve(keyed.size());
        for (const Keyed& k : keyed) {
            // Descending measures from the highest key, so an ascending sort of the numbers serves
            // both directions. Keys 500, 200, 500 in rows 0 to 2 give offsets 300, 0, 300 and
            // order 1, 0, 2 ascending; descending gives 0, 300, 0 and order 0, 2, 1.
            const std::uint64_t offset = ascending ? std::uint64_t(k.key) - std::uint64_t(lowest)
                                                   : std::uint64_t(highest) - std::uint64_t(k.key);
            packed.push_back(offset << 32 | std::uint32_t(k.row));
        }
        std::sort(packed.begin(), packed.end());
        for (std::size_t i = 0; i < packed.size(); ++i)
            keyed[i].row = int(std::uint32_t(packed[i]));
    } else if (ascending) {
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    } else {
        // Compares with > rather than reversing an ascending result, which would also reverse the
        // ties.
        std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    }

    std::vector<int> result;
    result.reserve(std::size_t(count));
    if (ascending)
        result.insert(result.end(), empty.begin(), empty.end());
    for (const Keyed& k : keyed)
        result.push_back(k.row);
    if (!ascending)
        result.insert(result.end(), empty.begin(), empty.end());
    // The other rows number count - 1, so this index is within the list or at its end. Any value
    // outside the rows, such as -1, fixes nothing.
    if (fixedRow >= 0 && fixedRow < count)
        result.insert(result.begin() + fixedRow, fixedRow);
    return result;
}

} // namespace sorvanti::payments
