// Connects the steward checks (steward.js) to the wizard and Saved Packages.
import { mountProfileSelector, mountPlanChecklist, mountPackageChecklist, confirmSubmitIfChecksFail } from './steward.js';

mountProfileSelector(document.getElementById('stewardProfileBox'));
window.stewardPlanChecklist = mountPlanChecklist(document.getElementById('stewardPlanChecklist'), {
  widenWindow(start, peak, end) {
    setWindowFields(start, peak, end);
    state.windowUserOverride = true;
    requestPlan(false);
  },
  tickAngle(shotName) {
    const box = [...document.querySelectorAll('#angleBoxes input')].find((b) => b.value === shotName);
    if (!box) return;
    box.checked = true;
    requestPlan(false);
  },
});
window.stewardPackageChecklist = (id) => mountPackageChecklist(document.getElementById('stewardPkgChecklist'), id);
window.stewardConfirmSubmit = confirmSubmitIfChecksFail;
