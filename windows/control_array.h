#pragma once
// A control array: element 0 is built with the window and serves as the template; further
// elements are created at run time as hidden copies of it under a new index and destroyed again.
// Reaching or destroying an element that does not exist fails with 340, as callers rely on.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

#include "common/failure.h"

namespace tally {

template <typename Control>
class ControlArray {
  public:
    // copy makes a new control with every setting of the template, its place included.
    using Copier = std::function<Control*(const Control& element0)>;

    explicit ControlArray(Copier copy) : m_copy(std::move(copy)) {}

    // Element 0, built with the window.
    void SetTemplate(Control* element0) { m_elements[0] = element0; }

    bool Exists(int index) const {
        auto it = m_elements.find(index);
        return it != m_elements.end() && !it->second.isNull();
    }

    // The element; 340 when it does not exist.
    Control* operator()(int index) const {
        if (!Exists(index)) {
            throw RuntimeError::ControlArrayMissing();
        }
        return m_elements.at(index).data();
    }

    // A hidden copy of element 0 under index; 360 when the index is already taken.
    Control* Load(int index) {
        if (index <= 0 || Exists(index)) {
            throw RuntimeError(Failure::ObjectAlreadyLoaded);
        }
        Control* control = m_copy(*(*this)(0));
        control->hide();
        m_elements[index] = control;
        return control;
    }

    // Destroys the element; 340 when it does not exist. Element 0 stays with the window.
    void Unload(int index) {
        if (index == 0) {
            throw RuntimeError(Failure::CannotUnloadTemplate);
        }
        Control* control = (*this)(index);
        m_elements.erase(index);
        delete control;
    }

    // The highest index in use (0 when only the template exists).
    int HighestIndex() const {
        int top = 0;
        for (const auto& [index, control] : m_elements) {
            if (!control.isNull()) {
                top = index;
            }
        }
        return top;
    }

  private:
    Copier m_copy;
    std::map<int, QPointer<Control>> m_elements;
};

}  // namespace tally
