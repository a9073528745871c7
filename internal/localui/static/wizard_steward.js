// Where the wizard hands over to the steward checks of steward.js: the
// evidence-profile selector in the header of step 4 and the plan checklist
// before the render buttons, refreshed with every plan answer.
import { $ } from './studio.js';
import { mountProfileSelector, mountPlanChecklist } from './steward.js';
import { setWindowFields, windowPlacedByHand } from './clip_window.js';
import { refreshWizardControls } from './wizard.js';
import { requestPlan } from './plan.js';

export const stewardHooks = { planChecklist: { refresh() {} } };

// The wizard as the checklist may drive it.
const wizardControls = {
  widenWindow(startFrame, peakFrame, endFrame) {
    setWindowFields(startFrame, peakFrame, endFrame);
    windowPlacedByHand();
    return requestPlan(false);
  },
  tickAngle(shotName) {
    for (const box of document.querySelectorAll('#angleBoxes input')) if (box.value === shotName) box.checked = true;
    refreshWizardControls();
    return requestPlan(false);
  },
};

export function mountWizardSteward() {
  mountProfileSelector($('stewardProfile'));
  const checklist = mountPlanChecklist($('stewardPlanChecklist'), wizardControls);
  if (checklist && typeof checklist.refresh === 'function') stewardHooks.planChecklist = checklist;
}
