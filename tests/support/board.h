#pragma once
// What the score board's list shows, read through its model as the view
// reads it.
#include "dialogs/Hs.h"
#include "support/scores.h"

#include <QAbstractItemModel>
#include <QTreeView>

inline int RowCount(const Tscores& board) { return board.Results->model()->rowCount(); }

// The rows as the list shows them: score, name (a long one cut) and rank.
inline TScoreRows ShownRows(const Tscores& board)
{
    const QAbstractItemModel* model = board.Results->model();
    TScoreRows rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        const auto text = [&](int c) { return model->data(model->index(r, c)).toString(); };
        rows.append({text(0), text(1), text(2)});
    }
    return rows;
}
